// Named resources for redirect rules (a replacement body served as a data address) and scriptlet rules (a
// script filled with the rule's arguments and injected into the page).
//
// The engine always runs with the empty in-memory store (ResourceStorage::default_storage), so in this
// program every lookup finds nothing: no redirect address, and every page's inject_script is "". The contract
// below is still complete so that another backend needs no change here. The argument splitting and the script
// escaping are also used by the cosmetic rule parser and the procedural rule writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace adblock {

// MIME type of a resource body, or a template (12). Values are fixed: mime_text indexes by them.
enum class ResourceKind : std::uint8_t {
  TextCss = 0,
  ImageGif = 1,
  TextHtml = 2,
  ApplicationJavascript = 3,
  ApplicationJson = 4,
  AudioMp3 = 5,
  VideoMp4 = 6,
  ImagePng = 7,
  TextPlain = 8,
  TextXml = 9,
  FnJavascript = 10,
  ApplicationOctetStream = 11,
  Template = 12,
};

// The MIME text of kinds 0-11 ("text/css" ... "application/octet-stream"); nothing for a template.
std::optional<std::string_view> mime_text(ResourceKind kind) noexcept;

// Text content can go into a script and be served as a data address; Data content only as a data address.
enum class ContentForm : std::uint8_t { Text, Data };

// One resource as a store hands it out: a copy owned by the caller.
struct StoredResource {
  std::string name;  // e.g. a scriptlet name ending in ".js"
  std::string content;
  ContentForm form = ContentForm::Text;
  ResourceKind kind = ResourceKind::ApplicationJavascript;
  std::vector<std::string> dependencies;  // names of further resources the body needs, in order
  std::uint8_t permissions = 0;           // bits a rule must hold to use the resource

  bool operator==(const StoredResource&) const = default;
};

// Why a scriptlet was left out of the inject script. Never reported; the scriptlet is dropped silently.
enum class ScriptletError : std::uint8_t {
  NotFound,
  NoName,
  ObjectArgument,
  NotInjectable,
  PermissionDenied
};

// A store of resources. Implementations are read-only after construction and safe for concurrent lookups.
class ResourceBackend {
 public:
  virtual ~ResourceBackend() = default;
  // A copy of the named resource, or nothing. Alias: get_resource.
  virtual std::optional<StoredResource> find_resource(std::string_view name) const = 0;
};

// The default backend: resources by name and alias name → resource name. Empty unless given maps (the program
// never gives any; tests do).
class MemoryResourceBackend final : public ResourceBackend {
 public:
  MemoryResourceBackend() = default;
  MemoryResourceBackend(std::unordered_map<std::string, StoredResource> resources,
                        std::unordered_map<std::string, std::string> aliases);

  // By name first; then by alias, and the resource the alias names (nothing if that is missing).
  std::optional<StoredResource> find_resource(std::string_view name) const override;

 private:
  std::unordered_map<std::string, StoredResource> resources_;
  std::unordered_map<std::string, std::string> aliases_;
};

// The engine's resource store: one owned backend. Made once by Engine::build, read-only afterwards; any
// thread.
class ResourceStorage {
 public:
  explicit ResourceStorage(std::unique_ptr<ResourceBackend> backend);

  // The store Engine::build installs: an empty MemoryResourceBackend.
  static ResourceStorage default_storage();

  std::optional<StoredResource> find_resource(std::string_view name) const {
    return backend_->find_resource(name);
  }

  // "data:{mime};base64,{content}" for the named resource (alias: redirect_resource); nothing when it is
  // missing, demands permissions, or is "fn/javascript" or a template.
  std::optional<std::string> redirect_data_url(std::string_view name) const;

  // The inject script for a page's scriptlets (call text → permission byte; alias: assemble_scriptlets): the
  // collected Text resources, each followed by "\n", then per resolved call "try {\n" + script +
  // "\n} catch ( e ) { }\n". A call that does not resolve is left out. "" when nothing resolves.
  std::string build_inject_script(const std::unordered_map<std::string, std::uint8_t>& scriptlets) const;

  // The script text of one call; appends the resources it needs to `collected` (a resource is not appended
  // twice under the same requested name).
  std::expected<std::string, ScriptletError> resolve_scriptlet(std::string_view call,
                                                               std::uint8_t permissions,
                                                               std::vector<StoredResource>& collected) const;

  // Collects the named resource and, depth first, its dependencies (a cycle ends at a collected name).
  std::expected<void, ScriptletError> collect_dependency(std::string_view name, std::uint8_t permissions,
                                                         std::vector<StoredResource>& collected) const;

 private:
  std::unique_ptr<ResourceBackend> backend_;
};

// Splits a scriptlet call text into its arguments: comma-separated, each trimmed of leading white space,
// unquoted ones also of trailing white space; quoted with ", ' or ` (the quotes removed, content kept as it
// is); "\," escapes a comma. Nothing when a quote is not closed or text follows a closing quote before the
// next comma. A blank text gives no arguments.
std::optional<std::vector<std::string>> split_scriptlet_args(std::string_view text);

// The first `separator` in `text` not preceded by an odd number of backslashes, and whether an escaped one
// was passed on the way. Nothing when there is none. `separator` is never '\'.
struct UnescapedPosition {
  std::size_t position = 0;
  bool passed_escaped = false;
};
std::optional<UnescapedPosition> find_unescaped(std::string_view text, char separator);

// Replaces the first "{{n}}" for n = 1 .. min(9, arguments) by the escaped n-th argument, taken literally.
std::string fill_template(std::string_view template_text, const std::vector<std::string>& arguments);

// The text escaped as the body of a JSON string (RFC 8259): '"' and '\' backslashed, 08/09/0A/0C/0D as
// \b \t \n \f \r, other bytes below 0x20 as \u00xx (lower-case hex); everything else, "/" and non-ASCII
// included, unchanged.
std::string escape_for_script(std::string_view text);

// A JSON string literal: '"' + escape_for_script(text) + '"'. Alias: json_string_literal.
std::string quote_script_arg(std::string_view text);
inline std::string json_string_literal(std::string_view text) { return quote_script_arg(text); }

}  // namespace adblock
