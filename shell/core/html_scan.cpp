/*
 * Walks the text once from "<" to "<" and notes offsets, without building a tree. Comments,
 * declarations and closing tags are skipped whole; a start tag is read attribute by attribute to
 * find its real end. For a raw-text element the scan then jumps to the closing tag, so markup
 * inside a script or style is not taken for tags. The first malformed piece ends the scan with an
 * error that gives its offset, and no partial outline is returned.
 */
#include "shell/core/html_scan.hpp"

namespace shell::core {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `prefix` must already be in lower case, as only the text is lowered. `at` must not lie past the
// end, or the subtraction would wrap round.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[at + i]) != prefix[i]) return false;
  return true;
}

// The "<" of "</name" followed by a space, "/" or ">", at or after `from`; npos when there is none.
std::size_t find_closing_tag(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
    // The character after the name must end it, so "</scripts>" does not close a script; a name
    // cut off by the end of the text does not count either.
    const std::size_t after = at + 2 + name.size();
    if (starts_with_nocase(html, at + 2, name) && after < html.size() &&
        (is_space(html[after]) || html[after] == '/' || html[after] == '>'))
      return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::expected<HtmlOutline, std::string> scan_html(std::string_view html) {
  HtmlOutline out;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    // Comments run to "-->", whatever they hold.
    if (html.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos)
        return std::unexpected("unclosed comment at offset " + std::to_string(pos));
      pos = end + 3;
      continue;
    }
    // <!DOCTYPE …>, <?…>, closing tags: nothing inside them matters here.
    if (pos + 1 < html.size() && (html[pos + 1] == '!' || html[pos + 1] == '?' || html[pos + 1] == '/')) {
      const std::size_t end = html.find('>', pos);
      if (end == std::string_view::npos)
        return std::unexpected("unterminated tag at offset " + std::to_string(pos));
      if (!out.doctype_end && starts_with_nocase(html, pos, "<!doctype")) out.doctype_end = end + 1;
      pos = end + 1;
      continue;
    }
    if (pos + 1 >= html.size() || !is_alpha(html[pos + 1])) {  // a lone "<" in text
      ++pos;
      continue;
    }

    // A start tag: its name, then attributes up to the ">" that is not inside a quoted value.
    const std::size_t tag_begin = pos;
    std::size_t i = pos + 1;
    std::string name;
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>')
      name += lower(html[i++]);
    bool has_src = false;
    bool closed = false;
    // Every round moves `i` on: a stray "=" gives an empty attribute name but is consumed with its
    // value.
    while (i < html.size()) {
      while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
      if (i >= html.size()) break;
      if (html[i] == '>') {
        closed = true;
        ++i;
        break;
      }
      std::string attr;
      while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
        attr += lower(html[i++]);
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && is_space(html[i])) ++i;
        // A quoted value may hold ">" and spaces. An unquoted one ends at either, but keeps "/",
        // as in src=/a.js.
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const std::size_t end = html.find(html[i], i + 1);
          // Leaves `closed` false, so the missing quote is reported below as an unterminated tag.
          if (end == std::string_view::npos) break;
          i = end + 1;
        } else {
          while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        }
      }
      if (attr == "src") has_src = true;
    }
    if (!closed)
      return std::unexpected("unterminated <" + name + "> tag at offset " + std::to_string(tag_begin));

    // `i` is now one past the ">". Only the first <head> counts; later ones leave the offset
    // alone.
    if (name == "head" && !out.head_content_begin) out.head_content_begin = i;
    if (name == "html" && !out.html_content_begin) out.html_content_begin = i;
    if (name == "script" || name == "style" || name == "textarea" || name == "title") {
      const std::size_t close = find_closing_tag(html, i, name);
      if (close == std::string_view::npos)
        return std::unexpected("<" + name + "> at offset " + std::to_string(tag_begin) +
                               " has no closing tag");
      // For "<script>a<b</script>" at offset 0 this gives tag_begin 0, tag_end 8 and content_end
      // 11.
      const RawTextElement e{tag_begin, i, close, has_src};
      if (name == "script") out.scripts.push_back(e);
      if (name == "style") out.styles.push_back(e);
      i = close;  // the closing tag is skipped as one next round
    }
    pos = i;
  }
  return out;
}

}  // namespace shell::core
