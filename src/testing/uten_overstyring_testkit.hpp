// A thread that meets file permissions as an ordinary user would, also when the tests run as root (as CI
// does): for the tests of files that cannot be read or written.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvo {

// While alive, the calling thread has the capabilities to override file permissions (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) out of its effective set; they are put back at the end. `virker` tells whether
// permissions now hold for this thread: true for an ordinary user, and for root once the set was changed.
class UtenOverstyring {
 public:
  UtenOverstyring() {
    if (!hent(data_)) return;
    __user_cap_data_struct uten[2] = {data_[0], data_[1]};
    for (int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) uten[bit / 32].effective &= ~(1u << (bit % 32));
    endret_ = sett(uten);
  }
  ~UtenOverstyring() {
    if (endret_) sett(data_);
  }
  UtenOverstyring(const UtenOverstyring&) = delete;
  UtenOverstyring& operator=(const UtenOverstyring&) = delete;

  bool virker() const { return endret_ || ::geteuid() != 0; }

 private:
  static bool hent(__user_cap_data_struct* data) {
    __user_cap_header_struct hode{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &hode, data) == 0;
  }
  static bool sett(__user_cap_data_struct* data) {
    __user_cap_header_struct hode{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &hode, data) == 0;
  }
  __user_cap_data_struct data_[2] = {};
  bool endret_ = false;
};

}  // namespace tarvo
