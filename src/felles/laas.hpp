// A mutex that owns the value it guards and remembers a holder that failed.
//
// std::mutex forgets why it was released. Our shared state (AppState, the settings, the per-tab and
// per-download maps) must not be trusted after a holder left half-way through a change, so a guard that is
// destroyed while an exception unwinds through it marks the lock broken ("poisoned") for the rest of the run.
// Every later `laas()` answers the error text FORGIFTET_LAAS instead of the value; command bodies hand that
// text to the page, start-up code and background tasks pass over the step that needed the lock.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace tarvo {

// The text a command answers when a lock it needs is broken.
inline constexpr const char* FORGIFTET_LAAS = "poisoned lock: another task failed inside";

template <class T>
class Laas {
 public:
  // Exclusive access to the guarded value for as long as the guard lives. Move-only.
  class Vakt {
   public:
    Vakt(Vakt&& annen) noexcept
        : laas_(std::exchange(annen.laas_, nullptr)), unntak_ved_start_(annen.unntak_ved_start_) {}
    Vakt& operator=(Vakt&&) = delete;
    Vakt(const Vakt&) = delete;
    Vakt& operator=(const Vakt&) = delete;
    ~Vakt() {
      if (laas_ == nullptr) return;
      // More exceptions in flight than when the lock was taken: this holder is leaving by failure.
      if (std::uncaught_exceptions() > unntak_ved_start_) laas_->forgiftet_.store(true);
      laas_->mutex_.unlock();
    }

    T& operator*() const { return laas_->verdi_; }
    T* operator->() const { return &laas_->verdi_; }

   private:
    friend class Laas;
    explicit Vakt(Laas* laas) : laas_(laas), unntak_ved_start_(std::uncaught_exceptions()) {}
    Laas* laas_;
    int unntak_ved_start_;
  };

  Laas() = default;
  explicit Laas(T verdi) : verdi_(std::move(verdi)) {}
  Laas(const Laas&) = delete;
  Laas& operator=(const Laas&) = delete;

  // Blocks until the lock is free. Gives the guard, or FORGIFTET_LAAS when an earlier holder failed (the
  // lock is then released again at once; the value is not handed out).
  std::expected<Vakt, std::string> laas() {
    mutex_.lock();
    if (forgiftet_.load()) {
      mutex_.unlock();
      return std::unexpected(std::string(FORGIFTET_LAAS));
    }
    return Vakt(this);
  }

  bool er_forgiftet() const { return forgiftet_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> forgiftet_{false};
  T verdi_{};
};

}  // namespace tarvo
