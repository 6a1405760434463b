// A small scanner for the program's own HTML pages: where <head> begins and where the <script> and <style>
// elements are. Shared by the asset packer (which hashes each page's inline script) and the local-origin
// server (which inserts the policy and the style nonces), so both see the same element boundaries.
//
// It follows the HTML tokenizer only as far as these pages need: comments, quoted attribute values, and
// the raw-text elements (script, style, textarea, title) whose content runs to their closing tag.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::core {

// A <script> or <style> element. Offsets into the scanned text.
struct RawTextElement {
  std::size_t tag_begin = 0;    // the "<" of the start tag
  std::size_t tag_end = 0;      // one past the ">" of the start tag; the content begins here
  std::size_t content_end = 0;  // the "<" of the closing tag
  bool has_src = false;         // a src attribute (an external script)
};

struct HtmlOutline {
  std::optional<std::size_t> head_content_begin;  // one past the ">" of the first <head …>
  std::optional<std::size_t> html_content_begin;  // one past the ">" of the first <html …>
  std::optional<std::size_t> doctype_end;         // one past the ">" of <!DOCTYPE …>
  std::vector<RawTextElement> scripts;
  std::vector<RawTextElement> styles;
};

// Fails on an unclosed comment, an unterminated tag, or a script/style without its closing tag.
std::expected<HtmlOutline, std::string> scan_html(std::string_view html);

inline std::string_view start_tag(std::string_view html, const RawTextElement& e) {
  return html.substr(e.tag_begin, e.tag_end - e.tag_begin);
}
inline std::string_view element_content(std::string_view html, const RawTextElement& e) {
  return html.substr(e.tag_end, e.content_end - e.tag_end);
}

}  // namespace shell::core
