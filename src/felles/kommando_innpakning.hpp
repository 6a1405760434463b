// The wrapper every page command goes through: read the body's arguments in the order the body declares
// them, stop at the first one that fails, call the body, answer the page exactly once.
//
// Body convention (what a module offers the router):
//   std::expected<R, std::string> navn(<parameters in read order>);
// or, for a body that cannot fail, R navn(...) / void navn(...). Parameters by argument type:
//   text -> std::string            uint32 -> std::uint32_t        int64 -> std::int64_t
//   uint64 -> std::uint64_t        size -> std::uint64_t          float64 -> double
//   bool -> bool                   text? -> std::optional<std::string>
//   int64? -> std::optional<std::int64_t>                         settings -> Innstillinger
//   pill list -> std::vector<PillRekt>
//   window (the calling page's window) -> shell::Window (or const shell::Window&)
//   app (the application handle) -> shell::App& (or const shell::App&)
// R is written as compact JSON: void as null; bool; integers; double; std::string as a JSON string;
// JsonTekst unchanged; std::optional<T> as null or T; std::vector<T> as an array; nlohmann values as they
// are; any other record through its to_json(nlohmann::ordered_json&, const T&) (declaration order). The
// error text goes to the page as a JSON string, unchanged.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/handles.hpp"
#include "src/felles/json.hpp"
#include "src/felles/kommando_argumenter.hpp"
#include "src/felles/logg.hpp"

namespace tarvo {

// Everything a wrapper reads from: the call's name, its payload indexed by key, the caller and the app.
struct KallKontekst {
  std::string_view kommando;
  const KallArgumenter& argumenter;
  const shell::WebView& kaller;
  shell::App& app;
};

// One argument spec per parameter type; keyed ones carry the key the page uses. Each tells its kind and
// key as a `KommandoParameter` (`parameter`), and is made again from one (`fra`): the command table keeps
// the parameters as data, and its wrappers read them from there.
namespace arg {

#define TARVO_NOKKEL_ARG(Navn, Type, leser, Slag)                                    \
  struct Navn {                                                                      \
    std::string_view nokkel;                                                         \
    using Verdi = Type;                                                              \
    static constexpr ArgSlag SLAG = ArgSlag::Slag;                                   \
    constexpr KommandoParameter parameter() const { return {SLAG, nokkel}; }         \
    static constexpr Navn fra(const KommandoParameter& p) { return Navn{p.nokkel}; } \
    std::expected<Verdi, std::string> hent(const KallKontekst& k) const {            \
      return leser(ArgumentPunkt{k.kommando, nokkel, k.argumenter});                 \
    }                                                                                \
  };
TARVO_NOKKEL_ARG(Tekst, std::string, les_tekst, tekst)
TARVO_NOKKEL_ARG(U32, std::uint32_t, les_u32, u32)
TARVO_NOKKEL_ARG(I64, std::int64_t, les_i64, i64)
TARVO_NOKKEL_ARG(U64, std::uint64_t, les_u64, u64)
TARVO_NOKKEL_ARG(Storrelse, std::uint64_t, les_storrelse, storrelse)
TARVO_NOKKEL_ARG(F64, double, les_f64, f64)
TARVO_NOKKEL_ARG(Bool, bool, les_bool, boolsk)
TARVO_NOKKEL_ARG(ValgfriTekst, std::optional<std::string>, les_valgfri_tekst, valgfri_tekst)
TARVO_NOKKEL_ARG(ValgfriI64, std::optional<std::int64_t>, les_valgfri_i64, valgfri_i64)
TARVO_NOKKEL_ARG(Innstillingsverdi, Innstillinger, les_innstillinger, innstillinger)
TARVO_NOKKEL_ARG(PilleListe, std::vector<PillRekt>, les_pille_liste, piller)
#undef TARVO_NOKKEL_ARG

// The application handle; never read from the payload.
struct App {
  using Verdi = std::reference_wrapper<shell::App>;
  static constexpr ArgSlag SLAG = ArgSlag::app;
  constexpr KommandoParameter parameter() const { return {SLAG, {}}; }
  static constexpr App fra(const KommandoParameter&) { return App{}; }
  std::expected<Verdi, std::string> hent(const KallKontekst& k) const { return std::ref(k.app); }
};

// The window that hosts the calling web view; never read from the payload. A window that went away
// between the call and its handling answers like any command that finds no window.
struct Vindu {
  using Verdi = shell::Window;
  static constexpr ArgSlag SLAG = ArgSlag::vindu;
  constexpr KommandoParameter parameter() const { return {SLAG, {}}; }
  static constexpr Vindu fra(const KommandoParameter&) { return Vindu{}; }
  std::expected<Verdi, std::string> hent(const KallKontekst& k) const {
    std::optional<shell::Window> vindu = k.kaller.window();
    if (!vindu) return std::unexpected(std::string("vindu finnes ikke"));
    return std::move(*vindu);
  }
};

}  // namespace arg

namespace innpakning {

template <class T>
struct er_expected : std::false_type {};
template <class T, class E>
struct er_expected<std::expected<T, E>> : std::true_type {};
template <class T>
struct er_optional : std::false_type {};
template <class T>
struct er_optional<std::optional<T>> : std::true_type {};
template <class T>
struct er_vector : std::false_type {};
template <class T, class A>
struct er_vector<std::vector<T, A>> : std::true_type {};

// A result value as compact JSON.
template <class T>
std::string som_json(const T& verdi) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::same_as<V, bool>) {
    return verdi ? "true" : "false";
  } else if constexpr (std::integral<V>) {
    return std::to_string(verdi);
  } else if constexpr (std::floating_point<V>) {
    return kompakt_json(nlohmann::json(verdi));
  } else if constexpr (std::same_as<V, std::string> || std::same_as<V, std::string_view>) {
    return json_streng(verdi);
  } else if constexpr (std::same_as<V, JsonTekst>) {
    return verdi.tekst;
  } else if constexpr (std::same_as<V, nlohmann::json> || std::same_as<V, nlohmann::ordered_json>) {
    return kompakt_json(verdi);
  } else if constexpr (er_optional<V>::value) {
    return verdi ? som_json(*verdi) : std::string("null");
  } else if constexpr (er_vector<V>::value) {
    std::string ut = "[";
    for (std::size_t i = 0; i < verdi.size(); ++i) {
      if (i > 0) ut.push_back(',');
      ut += som_json(verdi[i]);
    }
    ut.push_back(']');
    return ut;
  } else {
    nlohmann::ordered_json j = verdi;  // the record's own to_json
    return kompakt_json(j);
  }
}

// Runs the body with the values read and answers with what it gives.
template <class Kall>
void besvar(shell::Responder& svar, Kall&& kall) {
  using R = std::invoke_result_t<Kall>;
  if constexpr (std::is_void_v<R>) {
    std::forward<Kall>(kall)();
    std::move(svar).resolve("null");
  } else if constexpr (er_expected<R>::value) {
    R resultat = std::forward<Kall>(kall)();
    if (!resultat) {
      std::move(svar).reject(json_streng(resultat.error()));
    } else if constexpr (std::is_void_v<typename R::value_type>) {
      std::move(svar).resolve("null");
    } else {
      std::move(svar).resolve(som_json(*resultat));
    }
  } else {
    std::move(svar).resolve(som_json(std::forward<Kall>(kall)()));
  }
}

// Algorithm of every wrapper: the parameters in declared order, the first failure answered and no
// further one read; then the body, its result or error answered.
template <class Body, class... Spec>
void kjor(const KallKontekst& k, shell::Responder svar, Body&& body, const Spec&... spec) {
  std::tuple<std::optional<typename Spec::Verdi>...> verdier;
  std::optional<std::string> feil;
  auto specs = std::forward_as_tuple(spec...);
  auto les_alle = [&]<std::size_t... I>(std::index_sequence<I...>) {
    [[maybe_unused]] auto les_en = [&](auto& plass, const auto& s) {
      if (feil) return;
      auto verdi = s.hent(k);
      if (verdi) {
        plass.emplace(std::move(*verdi));
      } else {
        feil = std::move(verdi.error());
      }
    };
    (les_en(std::get<I>(verdier), std::get<I>(specs)), ...);
  };
  les_alle(std::index_sequence_for<Spec...>{});
  if (feil) {
    std::move(svar).reject(json_streng(*feil));
    return;
  }
  try {
    besvar(svar, [&]() -> decltype(auto) {
      return std::apply([&](auto&... v) -> decltype(auto) { return std::invoke(body, std::move(*v)...); },
                        verdier);
    });
  } catch (const std::exception& feil_i_kroppen) {
    // A body that throws has failed half-way: the locks it held are now broken (src/felles/laas.hpp). The
    // page still gets an answer, and the rest of the program goes on.
    std::string tekst = feil_i_kroppen.what();
    logg_linje("[kommando_ruter] " + std::string(k.kommando) + " feilet: " + tekst);
    if (svar.pending()) std::move(svar).reject_text(tekst);
  }
}

}  // namespace innpakning

// A synchronous command: read, run and answer on this (the main) thread before returning. Takes the
// call's responder; always reports handled.
template <class Body, class... Spec>
bool synkront(shell::App& app, shell::InvokeRequest& kall, Body&& body, const Spec&... spec) {
  KallArgumenter argumenter = std::holds_alternative<std::string>(kall.payload)
                                  ? KallArgumenter::fra_json_tekst(std::get<std::string>(kall.payload))
                                  : KallArgumenter::fra_bytes();
  KallKontekst k{kall.command, argumenter, kall.caller, app};
  innpakning::kjor(k, std::move(kall.responder), std::forward<Body>(body), spec...);
  return true;
}

// An asynchronous command: the whole call moves into a task on the worker pool, which reads the arguments,
// runs the body (which may wait on the network) and answers when it ends. Reports handled at once.
template <class Body, class... Spec>
bool asynkront(shell::App& app, shell::InvokeRequest& kall, Body body, Spec... spec) {
  // The task queue takes copyable tasks; the call (its responder is move-only) is shared with the task.
  auto delt = std::make_shared<shell::InvokeRequest>(std::move(kall));
  app.spawn([app, delt, body = std::move(body), spec...]() mutable { synkront(app, *delt, body, spec...); });
  return true;
}

// How a row of the command table runs its body once the row's wrapper has made its parameters' specs:
// `Synkront<body>` and `Asynkront<body>` as the two functions above; `Egen<wrapper>` hands the call and
// the specs to a wrapper of the command's own (one that answers from a thread of its own).
template <auto Kropp>
struct Synkront {
  template <class... Spec>
  static bool kjor(shell::App& app, shell::InvokeRequest& kall, const Spec&... spec) {
    return synkront(app, kall, Kropp, spec...);
  }
};
template <auto Kropp>
struct Asynkront {
  template <class... Spec>
  static bool kjor(shell::App& app, shell::InvokeRequest& kall, const Spec&... spec) {
    return asynkront(app, kall, Kropp, spec...);
  }
};
template <auto Omslag>
struct Egen {
  template <class... Spec>
  static bool kjor(shell::App& app, shell::InvokeRequest& kall, const Spec&... spec) {
    return Omslag(app, kall, spec...);
  }
};

}  // namespace tarvo
