/*
 * Checks the argument readers against the exact texts they return, in success and failure. A table
 * drives nine readers: `les` picks one by enum, `utfall` reduces its result to a flag and a
 * string, and the test compares both with the row. Payloads that spoil every read, bytes and too
 * deep nesting, run through the same helpers, while pill lists and the settings record give
 * structures and are read directly. The payload index holds views, so each payload string here
 * stays alive until the last read from it.
 */
#include "src/felles/kommando_argumenter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace tarvo {
namespace {

// Lets a table row or a loop name a reader, although the readers differ in return type. A new
// entry needs a case in `les`, or it ends in the `?` result.
enum class Leser { tekst, u32, i64, u64, storrelse, f64, boolsk, valgfri_tekst, valgfri_i64 };

// What a reader gave, in one comparable form: the value printed, or the error text.
struct Utfall {
  bool ok;
  std::string tekst;
};

// Turns a reader's value into the string a table row gives. The branches are chosen at compile
// time because some are valid only for their own type: a number, for one, cannot be dereferenced.
template <class T>
std::string vis(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // The prefix keeps a present text `none` apart from an absent one.
    return v ? "some:" + *v : "none";
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    return v ? "some:" + std::to_string(*v) : "none";
  } else if constexpr (std::is_same_v<T, double>) {
    char buf[64];
    // Seventeen significant digits are enough to tell any two doubles apart, so a rounding slip in
    // the reader would show. %g drops trailing zeros and the point: 10 prints as `10` and -2.5e1
    // as `-25`.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  } else {
    return std::to_string(v);
  }
}

template <class E>
Utfall utfall(const E& e) {
  // Dereferencing is valid only when the reader succeeded and error() only when it failed, so the
  // test on e comes first.
  return e ? Utfall{true, vis(*e)} : Utfall{false, e.error()};
}

Utfall les(Leser leser, std::string_view kommando, std::string_view nokkel, const KallArgumenter& args) {
  ArgumentPunkt p{kommando, nokkel, args};
  switch (leser) {
    case Leser::tekst:
      return utfall(les_tekst(p));
    case Leser::u32:
      return utfall(les_u32(p));
    case Leser::i64:
      return utfall(les_i64(p));
    case Leser::u64:
      return utfall(les_u64(p));
    case Leser::storrelse:
      return utfall(les_storrelse(p));
    case Leser::f64:
      return utfall(les_f64(p));
    case Leser::boolsk:
      return utfall(les_bool(p));
    case Leser::valgfri_tekst:
      return utfall(les_valgfri_tekst(p));
    case Leser::valgfri_i64:
      return utfall(les_valgfri_i64(p));
  }
  // Reached only by a value with no case above. The mark matches no expected text in this file, so
  // the test fails rather than passes unnoticed.
  return {false, "?"};
}

// One call of one reader. The command name takes part only in the error text, while the key both
// selects the member and appears in the text.
struct Case {
  const char* navn;
  Leser leser;
  const char* kommando;
  const char* nokkel;
  const char* payload;  // JSON text
  bool ok;
  const char* ventet;  // the value as vis() prints it, or the full error text
};

// The reader table of the argument protocol, with the exact texts the page receives.
constexpr Case CASES[] = {
    // Unsigned 32-bit: the tab and shield ids.
    {"u32 accepts an integer", Leser::u32, "bytt_fane", "id", R"({"id": 7})", true, "7"},
    {"u32 ignores extra members", Leser::u32, "bytt_fane", "id", R"({"id": 7, "x": 1})", true, "7"},
    {"u32 upper bound", Leser::u32, "bytt_fane", "id", R"({"id": 4294967295})", true, "4294967295"},
    {"u32 string is invalid type", Leser::u32, "bytt_fane", "id", R"({"id": "7"})", false,
     R"(invalid args `id` for command `bytt_fane`: invalid type: string "7", expected u32)"},
    {"u32 negative is invalid value", Leser::u32, "bytt_fane", "id", R"({"id": -1})", false,
     "invalid args `id` for command `bytt_fane`: invalid value: integer `-1`, expected u32"},
    {"u32 beyond range is invalid value", Leser::u32, "bytt_fane", "id", R"({"id": 4294967296})", false,
     "invalid args `id` for command `bytt_fane`: invalid value: integer `4294967296`, expected u32"},
    {"u32 fraction is invalid type", Leser::u32, "bytt_fane", "id", R"({"id": 7.5})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: floating point `7.5`, expected u32"},
    {"u32 7.0 is a fraction too", Leser::u32, "bytt_fane", "id", R"({"id": 7.0})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: floating point `7.0`, expected u32"},
    {"u32 exponent is invalid type", Leser::u32, "bytt_fane", "id", R"({"id": 1e3})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: floating point `1e3`, expected u32"},
    {"u32 missing key", Leser::u32, "bytt_fane", "id", R"({})", false,
     "invalid args `id` for command `bytt_fane`: command bytt_fane missing required key id"},
    {"u32 null is invalid type", Leser::u32, "bytt_fane", "id", R"({"id": null})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: null, expected u32"},
    {"u32 boolean", Leser::u32, "bytt_fane", "id", R"({"id": true})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: boolean `true`, expected u32"},
    {"u32 array", Leser::u32, "bytt_fane", "id", R"({"id": [7]})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: sequence, expected u32"},
    {"u32 object", Leser::u32, "bytt_fane", "id", R"({"id": {"v": 7}})", false,
     "invalid args `id` for command `bytt_fane`: invalid type: map, expected u32"},
    {"keys are case-sensitive", Leser::u32, "bytt_fane", "id", R"({"ID": 7})", false,
     "invalid args `id` for command `bytt_fane`: command bytt_fane missing required key id"},
    {"a payload that is not an object has no keys", Leser::u32, "bytt_fane", "id", R"([7])", false,
     "invalid args `id` for command `bytt_fane`: command bytt_fane missing required key id"},
    {"a payload that is not JSON has no keys", Leser::u32, "bytt_fane", "id", R"({"id": 7,})", false,
     "invalid args `id` for command `bytt_fane`: command bytt_fane missing required key id"},
    {"a repeated key counts with its last value", Leser::u32, "bytt_fane", "id", R"({"id": 1, "id": 2})",
     true, "2"},
    {"an escaped key is the same key", Leser::u32, "bytt_fane", "id", R"({"\u0069d": 3})", true, "3"},
    {"-0 is the integer 0", Leser::u32, "bytt_fane", "id", R"({"id": -0})", true, "0"},

    // Signed 64-bit: database ids and times.
    {"i64 lower bound", Leser::i64, "fjern_historikk", "id", R"({"id": -9223372036854775808})", true,
     "-9223372036854775808"},
    {"i64 upper bound", Leser::i64, "fjern_historikk", "id", R"({"id": 9223372036854775807})", true,
     "9223372036854775807"},
    {"i64 beyond range", Leser::i64, "fjern_historikk", "id", R"({"id": 9223372036854775808})", false,
     "invalid args `id` for command `fjern_historikk`: invalid value: integer `9223372036854775808`, "
     "expected i64"},
    {"i64 below range", Leser::i64, "fjern_historikk", "id", R"({"id": -9223372036854775809})", false,
     "invalid args `id` for command `fjern_historikk`: invalid value: integer `-9223372036854775809`, "
     "expected i64"},
    {"i64 beyond 64 bits is a value, not a float", Leser::i64, "tom_historikk_eldre", "cutoffMs",
     R"({"cutoffMs": 123456789012345678901234567890})", false,
     "invalid args `cutoffMs` for command `tom_historikk_eldre`: invalid value: integer "
     "`123456789012345678901234567890`, expected i64"},
    {"i64 fraction", Leser::i64, "fjern_gruppe", "id", R"({"id": 1.5})", false,
     "invalid args `id` for command `fjern_gruppe`: invalid type: floating point `1.5`, expected i64"},

    // Unsigned 64-bit: download ids; size: image numbers.
    {"u64 upper bound", Leser::u64, "pause_download", "id", R"({"id": 18446744073709551615})", true,
     "18446744073709551615"},
    {"u64 beyond range", Leser::u64, "pause_download", "id", R"({"id": 18446744073709551616})", false,
     "invalid args `id` for command `pause_download`: invalid value: integer `18446744073709551616`, "
     "expected u64"},
    {"u64 negative", Leser::u64, "pause_download", "id", R"({"id": -3})", false,
     "invalid args `id` for command `pause_download`: invalid value: integer `-3`, expected u64"},
    {"size negative", Leser::storrelse, "hent_arkiv_bilde", "n", R"({"n": -1})", false,
     "invalid args `n` for command `hent_arkiv_bilde`: invalid value: integer `-1`, expected usize"},
    {"size accepts 0", Leser::storrelse, "hent_arkiv_bilde", "n", R"({"n": 0})", true, "0"},

    // 64-bit float: integers are numbers too.
    {"f64 accepts an integer", Leser::f64, "aapne_meny_popup", "xLokal", R"({"xLokal": 10})", true, "10"},
    {"f64 accepts a fraction", Leser::f64, "aapne_meny_popup", "xLokal", R"({"xLokal": -2.5e1})", true,
     "-25"},
    {"f64 a huge integer", Leser::f64, "aapne_meny_popup", "xLokal",
     R"({"xLokal": 123456789012345678901234567890})", true, "1.2345678901234568e+29"},
    {"f64 underflow is zero", Leser::f64, "bm_popup_resize", "hoyde", R"({"hoyde": 1e-400})", true, "0"},
    {"f64 beyond the largest double", Leser::f64, "bm_popup_resize", "hoyde", R"({"hoyde": 1e400})", false,
     "invalid args `hoyde` for command `bm_popup_resize`: invalid value: floating point `1e400`, expected "
     "f64"},
    {"f64 string", Leser::f64, "aapne_meny_popup", "yLokal", R"({"yLokal": "10"})", false,
     R"(invalid args `yLokal` for command `aapne_meny_popup`: invalid type: string "10", expected f64)"},

    // Boolean and text.
    {"bool false", Leser::boolsk, "sett_shield", "av", R"({"av": false})", true, "false"},
    {"bool integer", Leser::boolsk, "sett_shield", "av", R"({"av": 1})", false,
     "invalid args `av` for command `sett_shield`: invalid type: integer `1`, expected a boolean"},
    {"text decodes escapes", Leser::tekst, "naviger", "input", R"({"input": "a\"b\\c\u00e5\ud83d\ude00\n"})",
     true, "a\"b\\c\xC3\xA5\xF0\x9F\x98\x80\n"},
    {"text keeps UTF-8", Leser::tekst, "lag_gruppe", "navn", "{\"navn\": \"bl\xC3\xA5\"}", true,
     "bl\xC3\xA5"},
    {"text lone surrogate becomes U+FFFD", Leser::tekst, "naviger", "input", R"({"input": "x\ud800y"})", true,
     "x\xEF\xBF\xBDy"},
    {"text integer", Leser::tekst, "lag_gruppe", "navn", R"({"navn": 5})", false,
     "invalid args `navn` for command `lag_gruppe`: invalid type: integer `5`, expected a string"},
    {"text null", Leser::tekst, "lag_gruppe", "navn", R"({"navn": null})", false,
     "invalid args `navn` for command `lag_gruppe`: invalid type: null, expected a string"},

    // Optional: missing and null are absent alike.
    {"optional text missing", Leser::valgfri_tekst, "hent_historikk", "soke", R"({})", true, "none"},
    {"optional text null", Leser::valgfri_tekst, "hent_historikk", "soke", R"({"soke": null})", true, "none"},
    {"optional text present", Leser::valgfri_tekst, "hent_historikk", "soke", R"({"soke": "nrk"})", true,
     "some:nrk"},
    {"optional text wrong type", Leser::valgfri_tekst, "hent_historikk", "soke", R"({"soke": false})", false,
     "invalid args `soke` for command `hent_historikk`: invalid type: boolean `false`, expected a string"},
    {"optional integer missing", Leser::valgfri_i64, "hent_historikk", "limit", R"({})", true, "none"},
    {"optional integer null", Leser::valgfri_i64, "hent_historikk", "limit", R"({"limit": null})", true,
     "none"},
    {"optional integer present", Leser::valgfri_i64, "hent_historikk", "limit", R"({"limit": 20})", true,
     "some:20"},
    {"optional integer fraction", Leser::valgfri_i64, "hent_historikk", "limit", R"({"limit": 2.5})", false,
     "invalid args `limit` for command `hent_historikk`: invalid type: floating point `2.5`, expected i64"},
    {"optional integer beyond range", Leser::valgfri_i64, "legg_til_bokmerke", "gruppeId",
     R"({"gruppeId": 9223372036854775808})", false,
     "invalid args `gruppeId` for command `legg_til_bokmerke`: invalid value: integer `9223372036854775808`, "
     "expected i64"},
};

// Many rows sit at the edges where the reason changes. For u32, 4294967295 is the last value
// accepted, 4294967296 turns into an invalid value, and 7.0 into an invalid type, because a
// decimal point alone makes a number a float here.
TEST(KommandoArgumenter, ReaderTable) {
  for (const Case& c : CASES) {
    KallArgumenter args = KallArgumenter::fra_json_tekst(c.payload);
    Utfall u = les(c.leser, c.kommando, c.nokkel, args);
    // These expectations do not abort, so one bad row leaves the others running. The text is
    // printed as well, as the best clue to a wrong flag.
    EXPECT_EQ(u.ok, c.ok) << c.navn << ": " << u.tekst;
    // On success this is the printed value, on failure the whole text with its prefix, so a
    // changed word in a message fails here. `1e-400` comes out as `0`: its magnitude is 1 - 400,
    // below zero, so the reader gives zero, whereas `1e400` has 401 and is refused.
    EXPECT_EQ(u.tekst, c.ventet) << c.navn;
  }
}

// The bytes check stands before the key lookup in both pakrevd and valgfri. The optional readers
// are the telling part: the index is empty, and without the check they would report an absent
// value as a success.
TEST(KommandoArgumenter, BytesPayloadFailsEveryKeyedReaderOptionalOnesToo) {
  KallArgumenter args = KallArgumenter::fra_bytes();
  const std::string ventet =
      "invalid args `id` for command `fjern_bokmerke`: command fjern_bokmerke expected a value for key id "
      "but "
      "the IPC call used a bytes payload";
  for (Leser leser : {Leser::tekst, Leser::u32, Leser::i64, Leser::u64, Leser::storrelse, Leser::f64,
                      Leser::boolsk, Leser::valgfri_tekst, Leser::valgfri_i64}) {
    Utfall u = les(leser, "fjern_bokmerke", "id", args);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.tekst, ventet);
  }
}

// Some texts fail only after id has been read in full: in `{"id": 1} x` the member has reached the
// callback before the stray letter is found. The index must drop it then, or a broken payload
// would be half usable.
TEST(KommandoArgumenter, PayloadScanRefusesMalformedJson) {
  // Each of these is not JSON, so the payload has no members at all.
  const char* ugyldige[] = {
      R"({"id": 01})",
      R"({"id": 1.})",
      R"({"id": -})",
      R"({"id": .5})",
      R"({"id": 1} x)",
      R"({"id": tru})",
      R"({"id": "a\x"})",
      R"({"id": "\u12"})",
      "{\"id\": \"\x01\"}",
      "{\"id\": \"\xC3\"}",
      "{\"id\": \"\xED\xA0\x80\"}",
      R"({id: 1})",
      R"({"id" 1})",
      R"({"id": [1,]})",
      "",
  };
  for (const char* tekst : ugyldige) {
    KallArgumenter args = KallArgumenter::fra_json_tekst(tekst);
    EXPECT_FALSE(args.medlem("id").has_value()) << tekst;
  }
  // Deep nesting inside a member is refused as a whole, not by running out of stack.
  std::string dyp = R"({"id": 1, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // id comes first and is well formed, yet it is lost with the rest. The scan stops at the 257th
  // bracket and does not recurse through all 100000.
  EXPECT_FALSE(KallArgumenter::fra_json_tekst(dyp).medlem("id").has_value());
  // The counterpart below the limit: the 200 brackets sit at depths 1 to 200, so the payload is
  // accepted. The refusal above thus comes from the depth and not from nested arrays as such.
  std::string grunn = R"({"id": 1, "x": )" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_TRUE(KallArgumenter::fra_json_tekst(grunn).medlem("id").has_value());
}

// The too deep flag is separate from the empty index, and this test pins the difference: the
// lookup alone would say that id is missing. The first payload passes the limit at its 257th
// bracket, since the value of x itself has depth 1.
TEST(KommandoArgumenter, TooDeepPayloadIsAnInvalidPayloadForEveryReader) {
  // Too deep in a member no parameter reads, right at the top, or through objects: the payload is
  // invalid, whichever key is read, not missing that key.
  const std::string dype[] = {
      R"({"id": 1, "x": )" + std::string(300, '[') + std::string(300, ']') + "}",
      std::string(100000, '[') + std::string(100000, ']'),
      [] {
        // Opens 300 objects, one inside the other, with a 1 at the bottom, so that the limit is
        // met through objekt instead of liste.
        std::string t;
        for (int i = 0; i < 300; ++i) t += R"({"a":)";
        return R"({"id": 1, "x": )" + t + "1" + std::string(300, '}') + "}";
      }(),
  };
  // The payload with an array at the top has no keys at any depth, but it is still scanned for
  // depth, so it gets this text and not the missing key one.
  const std::string ventet =
      "invalid args `id` for command `bytt_fane`: invalid payload: nested deeper than 256 levels";
  for (const std::string& dyp : dype) {
    KallArgumenter args = KallArgumenter::fra_json_tekst(dyp);
    for (Leser leser : {Leser::tekst, Leser::u32, Leser::i64, Leser::u64, Leser::storrelse, Leser::f64,
                        Leser::boolsk, Leser::valgfri_tekst, Leser::valgfri_i64}) {
      Utfall u = les(leser, "bytt_fane", "id", args);
      EXPECT_FALSE(u.ok) << dyp.substr(0, 40);
      EXPECT_EQ(u.tekst, ventet) << dyp.substr(0, 40);
    }
    // This reader parses its text a second time, and the depth check has to come before that. That
    // id holds no settings record plays no part, since the value is not looked at.
    EXPECT_EQ(les_innstillinger({"bytt_fane", "id", args}).error(), ventet);
  }
  // Malformed but shallow text is still just without members.
  EXPECT_EQ(les(Leser::u32, "bytt_fane", "id", KallArgumenter::fra_json_tekst(R"({"id": 01})")).tekst,
            "invalid args `id` for command `bytt_fane`: command bytt_fane missing required key id");
}

// One list payload and whether it is accepted. Accepted rows check success alone in the loop; the
// values of the first are checked after it.
struct PilleCase {
  const char* navn;
  const char* payload;
  bool ok;
  const char* ventet;  // error text when !ok
};

TEST(KommandoArgumenter, PillList) {
  // The first row is read again after the loop through cases[0], so it has to stay first and stay
  // accepted. Among the others, a 3-element array has good values and fails on the count, while a
  // repeated x fails before missing fields are looked for.
  const PilleCase cases[] = {
      {"objects and arrays", R"({"pille": [{"gruppeId": 3, "x": 1, "y": 2.5, "w": 40, "h": 20, "z": 0},
                                           [4, 10, 0, 5, 6]]})",
       true, ""},
      {"empty list", R"({"pille": []})", true, ""},
      {"not a list", R"({"pille": {}})", false,
       "invalid args `pille` for command `start_fane_drag`: invalid type: map, expected a sequence"},
      {"missing member", R"({"pille": [{"gruppeId": 3, "x": 1, "y": 2, "w": 4}]})", false,
       "invalid args `pille` for command `start_fane_drag`: missing field `h`"},
      {"duplicate member", R"({"pille": [{"gruppeId": 3, "x": 1, "x": 1, "y": 2, "w": 4, "h": 1}]})", false,
       "invalid args `pille` for command `start_fane_drag`: duplicate field `x`"},
      {"group id must be an integer", R"({"pille": [{"gruppeId": 3.5, "x": 1, "y": 2, "w": 4, "h": 1}]})",
       false,
       "invalid args `pille` for command `start_fane_drag`: invalid type: floating point `3.5`, expected "
       "i64"},
      {"coordinate must be a number", R"({"pille": [{"gruppeId": 3, "x": "1", "y": 2, "w": 4, "h": 1}]})",
       false,
       R"(invalid args `pille` for command `start_fane_drag`: invalid type: string "1", expected f64)"},
      {"element of the wrong kind", R"({"pille": [7]})", false,
       "invalid args `pille` for command `start_fane_drag`: invalid type: integer `7`, expected struct "
       "PillRekt"},
      {"array of the wrong length", R"({"pille": [[1, 2, 3]]})", false,
       "invalid args `pille` for command `start_fane_drag`: invalid length 3, expected struct PillRekt with "
       "5 "
       "elements"},
  };
  for (const PilleCase& c : cases) {
    KallArgumenter args = KallArgumenter::fra_json_tekst(c.payload);
    auto pille = les_pille_liste({"start_fane_drag", "pille", args});
    // A stopping assertion, because the lines below call error(), which is valid only on a failed
    // result. The message makes the same test before it reads the error.
    ASSERT_EQ(pille.has_value(), c.ok) << c.navn << ": " << (pille ? "" : pille.error());
    if (!c.ok) {
      EXPECT_EQ(pille.error(), c.ventet) << c.navn;
    }
  }
  KallArgumenter args = KallArgumenter::fra_json_tekst(cases[0].payload);
  auto pille = les_pille_liste({"start_fane_drag", "pille", args});
  ASSERT_TRUE(pille.has_value());
  ASSERT_EQ(pille->size(), 2u);
  // Built from the object form: the unknown z is ignored, and integers such as 1 and 40 are read
  // as doubles.
  EXPECT_EQ((*pille)[0], (PillRekt{3, 1, 2.5, 40, 20}));
  // Built from the array form, where position alone decides: group id, x, y, w, h.
  EXPECT_EQ((*pille)[1], (PillRekt{4, 10, 0, 5, 6}));
}

TEST(KommandoArgumenter, SettingsRecord) {
  KallArgumenter args = KallArgumenter::fra_json_tekst(R"({"nye": {"sprak": "no", "ukjent": 1}})");
  auto inn = les_innstillinger({"lagre_innstillinger", "nye", args});
  ASSERT_TRUE(inn.has_value()) << inn.error();
  // Starting from a default record checks two things at once: a key left out keeps its default,
  // and the unknown `ukjent` changes nothing.
  Innstillinger ventet;
  ventet.sprak = "no";
  EXPECT_EQ(*inn, ventet);

  // A key twice inside the record refuses it (the payload scan alone would keep the last one).
  KallArgumenter dobbel = KallArgumenter::fra_json_tekst(R"({"nye": {"sprak": "no", "sprak": "en"}})");
  // The index holds nye as one slice with both sprak keys still in it, so the second parse can see
  // the repetition.
  auto feil = les_innstillinger({"lagre_innstillinger", "nye", dobbel});
  ASSERT_FALSE(feil.has_value());
  EXPECT_EQ(feil.error(), "invalid args `nye` for command `lagre_innstillinger`: duplicate field `sprak`");
  // The empty key is a key like any other.
  KallArgumenter tom_dobbel = KallArgumenter::fra_json_tekst(R"({"nye": {"": 1, "": 2}})");
  auto feil_tom = les_innstillinger({"lagre_innstillinger", "nye", tom_dobbel});
  ASSERT_FALSE(feil_tom.has_value());
  EXPECT_EQ(feil_tom.error(), "invalid args `nye` for command `lagre_innstillinger`: duplicate field ``");

  // Inside the record a null is not the same as a missing key: it has the wrong type and is
  // refused.
  KallArgumenter feil_type = KallArgumenter::fra_json_tekst(R"({"nye": {"logg_historikk": null}})");
  auto feil2 = les_innstillinger({"lagre_innstillinger", "nye", feil_type});
  ASSERT_FALSE(feil2.has_value());
  // Only the start is compared, as the remainder is worded by the settings reader.
  EXPECT_TRUE(
      feil2.error().starts_with("invalid args `nye` for command `lagre_innstillinger`: invalid type: "))
      << feil2.error();

  // Here the failure comes from the key lookup, before the settings parser is called, so the text
  // has the same form as for the other required readers.
  KallArgumenter mangler = KallArgumenter::fra_json_tekst(R"({})");
  EXPECT_EQ(
      les_innstillinger({"lagre_innstillinger", "nye", mangler}).error(),
      "invalid args `nye` for command `lagre_innstillinger`: command lagre_innstillinger missing required "
      "key nye");
}

}  // namespace
}  // namespace tarvo
