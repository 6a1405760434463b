/*
 * Turns stored resources into what a page receives: a base64 data URL for a redirect, or script
 * text for a set of scriptlet calls. For scripts, each call text is split into a name and
 * arguments, the name is looked up in the backend, and permissions and kind are checked before the
 * dependencies are gathered. The call then becomes either a function call with quoted arguments or
 * a filled template. One list of collected resources is passed through all calls of a build, so
 * that shared functions are written once, ahead of the calls that use them.
 */
#include "adblock/resources/resource_storage.hpp"

#include <re2/re2.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <utility>

#include "adblock/utils.hpp"

namespace adblock {

namespace {

// Indexed by the numeric value of ResourceKind, so the order here must follow the enumerators. A
// new kind in the middle of the enum would shift the texts of those after it.
constexpr std::array<std::string_view, 12> MIME_TEXTS = {
    "text/css",         "image/gif", "text/html",     "application/javascript",
    "application/json", "audio/mp3", "video/mp4",     "image/png",
    "text/plain",       "text/xml",  "fn/javascript", "application/octet-stream",
};

// A function-style scriptlet body: "function", white space, a name, optional white space, "(".
const RE2& function_header() {
  // Compiled once, on first use; the initialisation of a local static is thread-safe. "^" matches
  // only at the very start of the text, so a body with anything before "function" is taken for a
  // template. The one group captures the function's name.
  static const RE2 expression = [] {
    RE2::Options options;
    options.set_log_errors(false);
    return RE2(R"(^function\s+([^\(\)\{\}\s]+)\s*\()", options);
  }();
  return expression;
}

// True when some required bit is not granted: required 0b011 with granted 0b001 leaves 0b010. A
// resource requiring 0 passes with any grant.
bool lacks_permissions(std::uint8_t required, std::uint8_t granted) { return (required & ~granted) != 0; }

// A plain scan by the stored name. The collection is a vector because its order is the order in
// which the functions are written out.
bool is_collected(const std::vector<StoredResource>& collected, std::string_view name) {
  for (const StoredResource& resource : collected) {
    if (resource.name == name) return true;
  }
  return false;
}

std::string base64(std::string_view bytes) {
  // The length macro counts the terminating zero: 3 bytes need 4 characters and so 5 places, and
  // the resize below cuts the string back to 4. Empty input gives 1 and ends as the empty string.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the encoder's terminating zero
  return out;
}

// Steps by whole code points, so white space of several bytes is never cut in half. Returns
// text.size() when nothing else follows, which callers test for.
std::size_t skip_leading_whitespace(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8_at(text, pos);
    if (!is_unicode_whitespace(c.code_point)) break;
    pos += c.length;
  }
  return pos;
}

std::string_view trim_trailing_whitespace(std::string_view text) {
  // Trim from the right by re-walking: white space runs are short and the texts are rule arguments.
  std::size_t end = 0;
  // `end` stays just behind the last character that is not white space: for "a b  " it stops at 3.
  // Text of white space only leaves it at 0, which gives an empty view.
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8_at(text, pos);
    pos += c.length;
    if (!is_unicode_whitespace(c.code_point)) end = pos;
  }
  return text.substr(0, end);
}

// find_unescaped, but also telling whether an escaped separator was passed when none unescaped follows.
struct UnescapedSearch {
  // Empty when no unescaped separator was found. `passed_escaped` may be set even then, and the
  // caller needs it, because an argument running to the end of the text can still hold escaped
  // commas.
  std::optional<std::size_t> position;
  bool passed_escaped = false;
};

// Finds the first separator with an even number of backslashes before it. In "a\,b,c" the comma at
// 2 has one backslash and is passed over, and the comma at 4 is the result.
UnescapedSearch search_unescaped(std::string_view text, char separator) {
  UnescapedSearch result;
  std::size_t window = 0;
  while (window < text.size()) {
    const std::size_t pos = text.find(separator, window);
    if (pos == std::string_view::npos) return result;
    std::size_t backslashes = 0;
    while (pos - backslashes > window && text[pos - backslashes - 1] == '\\') ++backslashes;
    // An even run is made of escaped backslashes only, so the separator after it stands for
    // itself; an odd run leaves one backslash that escapes it.
    if (backslashes % 2 == 0) {
      result.position = pos;
      return result;
    }
    result.passed_escaped = true;
    // The next count of backslashes stops here, so it cannot run back past a separator already
    // dealt with.
    window = pos + 1;
  }
  return result;
}

// Only escaped commas lose their backslash; an escaped backslash stays doubled; a lone trailing one is
// dropped.
std::string unescape_argument(std::string_view argument) {
  std::string out;
  out.reserve(argument.size());
  // Set while a backslash has been read but not yet written, since the next character decides its
  // fate: "\," becomes ",", "\\" stays "\\" and "\'" stays "\'".
  bool pending = false;
  for (char c : argument) {
    if (c == '\\') {
      if (pending) {
        out += "\\\\";
        pending = false;
      } else {
        pending = true;
      }
      continue;
    }
    // The backslash held back did not escape a comma, so it is written after all.
    if (pending && c != ',') out += '\\';
    out += c;
    pending = false;
  }
  return out;
}

}  // namespace

std::optional<std::string_view> mime_text(ResourceKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  // A kind with a value past the table has no MIME text, and this check also keeps the index in
  // range.
  if (index >= MIME_TEXTS.size()) return std::nullopt;
  return MIME_TEXTS[index];
}

MemoryResourceBackend::MemoryResourceBackend(std::unordered_map<std::string, StoredResource> resources,
                                             std::unordered_map<std::string, std::string> aliases)
    : resources_(std::move(resources)), aliases_(std::move(aliases)) {}

std::optional<StoredResource> MemoryResourceBackend::find_resource(std::string_view name) const {
  // The maps are keyed by std::string, so the view is copied into an owned key, used for both
  // lookups.
  const std::string key(name);
  if (!resources_.empty()) {
    if (const auto it = resources_.find(key); it != resources_.end()) return it->second;
  }
  // A resource's own name wins over an alias of the same text. Aliases are followed one step only:
  // the target is looked up among the resources, not among the aliases again.
  if (const auto alias = aliases_.find(key); alias != aliases_.end()) {
    if (const auto it = resources_.find(alias->second); it != resources_.end()) return it->second;
  }
  return std::nullopt;
}

ResourceStorage::ResourceStorage(std::unique_ptr<ResourceBackend> backend) : backend_(std::move(backend)) {}

ResourceStorage ResourceStorage::default_storage() {
  return ResourceStorage(std::make_unique<MemoryResourceBackend>());
}

std::optional<std::string> ResourceStorage::redirect_data_url(std::string_view name) const {
  const std::optional<StoredResource> resource = find_resource(name);
  if (!resource) return std::nullopt;
  // A resource that demands permissions is never served as a redirect: a redirect rule carries none.
  if (resource->permissions != 0) return std::nullopt;
  // FnJavascript has to be refused by name: its "fn/javascript" entry in the MIME table would
  // otherwise let it through as a data URL.
  if (resource->kind == ResourceKind::FnJavascript || resource->kind == ResourceKind::Template) {
    return std::nullopt;
  }
  const std::optional<std::string_view> mime = mime_text(resource->kind);
  if (!mime) return std::nullopt;
  return "data:" + std::string(*mime) + ";base64," + base64(resource->content);
}

std::string ResourceStorage::build_inject_script(
    const std::unordered_map<std::string, std::uint8_t>& scriptlets) const {
  // Shared by all calls of this build. A function used by several calls or dependencies is found
  // here by name and not written again.
  std::vector<StoredResource> collected;
  std::string scripts;
  // The map is unordered, so the order of the calls in the result is unspecified.
  for (const auto& [call, permissions] : scriptlets) {
    const auto script = resolve_scriptlet(call, permissions, collected);
    if (!script) continue;  // an unresolvable scriptlet is left out without a message
    // Each call gets a try block of its own, so an exception thrown by one scriptlet does not stop
    // those after it.
    scripts += "try {\n";
    scripts += *script;
    scripts += "\n} catch ( e ) { }\n";
  }
  std::string result;
  for (const StoredResource& resource : collected) {
    // Dependencies are collected without a look at their form, so a data resource can be in the
    // list; it has no script text to write.
    if (resource.form != ContentForm::Text) continue;
    result += resource.content;
    result += '\n';
  }
  result += scripts;
  return result;
}

std::expected<std::string, ScriptletError> ResourceStorage::resolve_scriptlet(
    std::string_view call, std::uint8_t permissions, std::vector<StoredResource>& collected) const {
  // The rule parser only stores call texts that split; one that does not has no usable name.
  const std::optional<std::vector<std::string>> arguments = split_scriptlet_args(call);
  // Blank text splits into an empty list and an unclosed quote into no list at all; neither has a
  // first argument to read as the name.
  if (!arguments || arguments->empty()) return std::unexpected(ScriptletError::NoName);
  // The scriptlet name.
  std::string name = arguments->front();
  // Stored names are looked up with their extension, so "abc" and "abc.js" name the same
  // scriptlet.
  if (!name.ends_with(".js")) name += ".js";
  // A lone object argument is not a call this store can serve.
  if (arguments->size() == 2) {
    const std::string& second = (*arguments)[1];
    // Only the first and last characters are looked at, nothing is parsed. Blank ends are no
    // concern for an unquoted argument, which arrives trimmed. With two or more arguments after
    // the name, braces are accepted.
    if (!second.empty() && second.front() == '{' && second.back() == '}') {
      return std::unexpected(ScriptletError::ObjectArgument);
    }
  }
  // Find the resource and check that it may be injected.
  std::optional<StoredResource> resource = find_resource(name);
  if (!resource) return std::unexpected(ScriptletError::NotFound);
  if (lacks_permissions(resource->permissions, permissions)) {
    return std::unexpected(ScriptletError::PermissionDenied);
  }
  // FnJavascript is refused here as the target of a call, but collect_dependency has no such
  // check, so these resources can still come in as dependencies.
  if (resource->kind != ResourceKind::ApplicationJavascript && resource->kind != ResourceKind::Template) {
    return std::unexpected(ScriptletError::NotInjectable);
  }
  // Its dependencies.
  for (const std::string& dependency : resource->dependencies) {
    // Done before the resource itself is added below, so functions it depends on stand ahead of it
    // in the script. One dependency that cannot be had fails the whole call.
    if (auto status = collect_dependency(dependency, permissions, collected); !status) {
      return std::unexpected(status.error());
    }
  }
  // A data resource is never injected as a script.
  if (resource->form == ContentForm::Data) return std::unexpected(ScriptletError::NotInjectable);
  const std::vector<std::string> rest(arguments->begin() + 1, arguments->end());
  // A function body is written once and called with the quoted arguments.
  std::string function_name;
  // A body "function abc(a, b) {...}" called with the arguments x and y gives abc("x", "y");
  // without arguments it gives abc().
  if (RE2::PartialMatch(resource->content, function_header(), &function_name)) {
    std::string script = function_name + "(";
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (i > 0) script += ", ";
      script += quote_script_arg(rest[i]);
    }
    script += ")";
    // It may be there already, from an earlier call with other arguments or as a dependency. The
    // move comes last, when nothing reads `resource` any more; the name in `script` is a copy.
    if (!is_collected(collected, resource->name)) collected.push_back(std::move(*resource));
    return script;
  }
  // Otherwise a template.
  return fill_template(resource->content, rest);
}

std::expected<void, ScriptletError> ResourceStorage::collect_dependency(
    std::string_view name, std::uint8_t permissions, std::vector<StoredResource>& collected) const {
  // Being collected already counts as success, so a dependency shared by two resources is added
  // once.
  if (is_collected(collected, name)) return {};
  std::optional<StoredResource> resource = find_resource(name);
  if (!resource) return std::unexpected(ScriptletError::NotFound);
  if (lacks_permissions(resource->permissions, permissions)) {
    return std::unexpected(ScriptletError::PermissionDenied);
  }
  // Appended before its own dependencies, so a cycle ends at this entry.
  const std::vector<std::string> dependencies = resource->dependencies;
  // The dependency names were copied out first because this moves the resource away. Walking them
  // inside the vector would not do either: the recursive calls append to it and may reallocate it.
  collected.push_back(std::move(*resource));
  for (const std::string& dependency : dependencies) {
    if (auto status = collect_dependency(dependency, permissions, collected); !status) return status;
  }
  return {};
}

// Gives an empty list for blank text and nullopt for a quoted argument that is not closed or is
// followed by something other than a comma. For example, a, 'b, c' , d splits into "a", "b, c" and
// "d".
std::optional<std::vector<std::string>> split_scriptlet_args(std::string_view text) {
  std::vector<std::string> arguments;
  if (trim_unicode_whitespace(text).empty()) return arguments;
  std::size_t pos = 0;
  while (true) {
    pos = skip_leading_whitespace(text, pos);
    // Reached after a trailing comma, which therefore adds no empty argument: "a," gives one
    // argument, while "a,,b" gives three, the middle one empty.
    if (pos >= text.size()) return arguments;
    const char first = text[pos];
    if (first == '"' || first == '\'' || first == '`') {
      // A quoted argument: up to the matching unescaped quote, kept as written.
      const std::string_view rest = text.substr(pos + 1);
      const UnescapedSearch close = search_unescaped(rest, first);
      if (!close.position) return std::nullopt;
      const std::string_view inner = rest.substr(0, *close.position);
      arguments.push_back(close.passed_escaped ? unescape_argument(inner) : std::string(inner));
      // Skips the opening quote, the inner text and the closing quote, then any white space before
      // the comma.
      pos = skip_leading_whitespace(text, pos + 1 + *close.position + 1);
      if (pos >= text.size()) return arguments;
      if (text[pos] != ',') return std::nullopt;
      ++pos;
      continue;
    }
    // An unquoted argument: up to the next unescaped comma or the end, trailing white space removed.
    const std::string_view rest = text.substr(pos);
    // Quotes have a meaning only as the first character of an argument; further in they are
    // ordinary text, and a comma after them still separates.
    const UnescapedSearch comma = search_unescaped(rest, ',');
    const std::string_view raw =
        trim_trailing_whitespace(rest.substr(0, comma.position.value_or(rest.size())));
    arguments.push_back(comma.passed_escaped ? unescape_argument(raw) : std::string(raw));
    if (!comma.position) return arguments;
    pos += *comma.position + 1;
  }
}

std::optional<UnescapedPosition> find_unescaped(std::string_view text, char separator) {
  const UnescapedSearch search = search_unescaped(text, separator);
  if (!search.position) return std::nullopt;
  return UnescapedPosition{*search.position, search.passed_escaped};
}

std::string fill_template(std::string_view template_text, const std::vector<std::string>& arguments) {
  std::string result(template_text);
  // Placeholders run from {{1}} to {{9}}; arguments past the ninth are not used, and a placeholder
  // without an argument stays in the text.
  const std::size_t count = std::min<std::size_t>(arguments.size(), 9);
  for (std::size_t n = 1; n <= count; ++n) {
    // Plain text search and replace: the argument is inserted literally, "$" and "\" included.
    const std::string placeholder = "{{" + std::to_string(n) + "}}";
    const std::size_t at = result.find(placeholder);
    if (at == std::string::npos) continue;
    // Only the first occurrence of a placeholder is replaced. The argument is escaped but gets no
    // quotes, so those must come from the template.
    result.replace(at, placeholder.size(), escape_for_script(arguments[n - 1]));
  }
  return result;
}

std::string escape_for_script(std::string_view text) {
  // The parameter is unsigned so that bytes of 0x80 and above are not taken for negative values,
  // which would pass the test c < 0x20 where char is signed.
  const auto needs_escape = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
  std::size_t first = 0;
  while (first < text.size() && !needs_escape(static_cast<unsigned char>(text[first]))) ++first;
  // Text with nothing to escape is returned as a plain copy; otherwise the clean front part is
  // copied whole and the loop starts at the first character that needs work.
  if (first == text.size()) return std::string(text);
  std::string out(text.substr(0, first));
  out.reserve(text.size() + 8);
  static constexpr char HEX[] = "0123456789abcdef";
  for (std::size_t i = first; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0a:
        out += "\\n";
        break;
      case 0x0c:
        out += "\\f";
        break;
      case 0x0d:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Makes a double-quoted string literal. The escaping keeps a quote or line break in the argument
// from ending the literal early, and empty text gives a pair of quotes.
std::string quote_script_arg(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += escape_for_script(text);
  quoted += '"';
  return quoted;
}

}  // namespace adblock
