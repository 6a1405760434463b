/*
 * Runs a function on a new thread with a chosen stack size and blocks until it ends, passing the
 * name and function over in one heap object.
 */
#include "kontekst/traad.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

namespace kontekst {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* trampoline(void* arg) {
  // Takes ownership, so the name and body are freed when the thread's function returns, before the
  // join completes.
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace

std::expected<void, Error> kjoer_paa_egen_traad(std::string_view name, std::size_t stack_bytes,
                                                std::function<void()> body) {
  // Whole mebibytes by integer division: 8388608 gives "8MiB", anything below 1 MiB gives "0MiB".
  const std::string fail =
      "unable to create thread with " + std::to_string(stack_bytes / (1024 * 1024)) + "MiB stack: ";
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(Error{fail + system_error(rc)});
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return std::unexpected(Error{fail + system_error(rc)});
  }
  // Linux keeps at most 15 bytes of a thread's name.
  auto start = std::make_unique<Start>(Start{std::string(name.substr(0, 15)), std::move(body)});
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, trampoline, start.get());
  pthread_attr_destroy(&attr);
  // No thread took the object, so start still owns it and frees it on this return.
  if (rc != 0) return std::unexpected(Error{fail + system_error(rc)});
  start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kontekst
