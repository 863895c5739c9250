/*
 * Converts an XML property list into a JSON value. parse has libxml2 build a document from memory,
 * checks that the root is <plist> with exactly one element child, and passes that child to
 * readValue. readValue recurses through <dict> and <array> and turns each leaf element into a JSON
 * scalar. Every refusal goes through fail, which logs a line, and ends in nullopt. The libxml
 * document and the strings it returns are held by unique_ptrs with matching deleters, so every
 * early return frees them. readFile only loads the bytes and hands them to parse.
 */
#include "platform/base/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace base::plist {

namespace {

using json = nlohmann::json;

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct FreeText {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

bool named(const xmlNode* node, const char* name) {
  return node && node->name && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string textOf(const xmlNode* node) {
  std::unique_ptr<xmlChar, FreeText> content(xmlNodeGetContent(node));
  // A null content reads as an empty string.
  return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
}

// The element children only (text between elements is layout).
const xmlNode* nextElement(const xmlNode* node) {
  while (node && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // For example, "  42\n" gives first 2 and last 3, so substr(2, 2) is "42".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool fail(const std::string& why) {
  base::log::line("plist: " + why);
  return false;
}

// The recursion is bounded by libxml2, which refuses documents nested more
// than 256 elements deep (XML_PARSE_HUGE is never asked for).
bool readValue(const xmlNode* node, json& out) {
  if (named(node, "dict")) {
    out = json::object();
    for (const xmlNode* key = nextElement(node->children); key; key = nextElement(key->next)) {
      // Elements in a dict must alternate key then value, and any other element where a key is
      // expected refuses the whole document.
      if (!named(key, "key")) return fail("a dict holds a value without its key");
      const xmlNode* value = nextElement(key->next);
      if (!value) return fail("a key without its value");
      json item;
      if (!readValue(value, item)) return false;
      // Assigning through operator[] means a repeated key replaces the value it had earlier.
      out[textOf(key)] = std::move(item);
      // Moving key onto its value lets the loop step go on from past the value to the next key.
      key = value;
    }
    return true;
  }
  if (named(node, "array")) {
    out = json::array();
    for (const xmlNode* value = nextElement(node->children); value; value = nextElement(value->next)) {
      json item;
      if (!readValue(value, item)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }
  if (named(node, "string") || named(node, "date")) {
    out = textOf(node);
    return true;
  }
  if (named(node, "data")) {
    std::string base64;
    for (char c : textOf(node))
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') base64 += c;
    out = base64;
    return true;
  }
  if (named(node, "integer")) {
    const std::string text = trimmed(textOf(node));
    char* end = nullptr;
    // errno is cleared so that an ERANGE left by an earlier call is not taken as this one's
    // overflow. "12abc" stops at 'a' and is refused, and a value past the range of long long sets
    // ERANGE.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE) return fail("an integer that does not read: " + text);
    out = value;
    return true;
  }
  if (named(node, "real")) {
    const std::string text = trimmed(textOf(node));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return fail("a real that does not read: " + text);
    out = value;
    return true;
  }
  if (named(node, "true") || named(node, "false")) {
    // The content of <true/> and <false/> is ignored. Only the element name decides the value.
    out = named(node, "true");
    return true;
  }
  return fail(std::string("unknown element <") + (node && node->name ? reinterpret_cast<const char*>(node->name) : "") +
              ">");
}

}  // namespace

std::optional<nlohmann::json> parse(const std::string& xml) {
  // xmlReadMemory takes an int length, so larger input is refused before any cast. Empty input is
  // refused as well.
  if (xml.empty() || xml.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  // NONET keeps libxml from fetching over the network. NOERROR and NOWARNING stop it printing its
  // own diagnostics, so fail's log line is the only report. NOENT is not set, so entities are not
  // substituted.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, FreeDoc> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options));
  if (!doc) {
    fail("not XML");
    return std::nullopt;
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!named(root, "plist")) {
    fail("the root is not <plist>");
    return std::nullopt;
  }
  const xmlNode* value = nextElement(root->children);
  // nextElement skips text nodes, so whitespace around the single value is accepted, but a second
  // element is not.
  if (!value || nextElement(value->next)) {
    fail("<plist> holds no value or more than one");
    return std::nullopt;
  }
  json out;
  if (!readValue(value, out)) return std::nullopt;
  return out;
}

std::optional<nlohmann::json> readFile(const std::string& path) {
  std::optional<std::string> bytes = base::files::readFile(path);
  if (!bytes) {
    base::log::line("plist: cannot read " + path);
    return std::nullopt;
  }
  return parse(*bytes);
}

}  // namespace base::plist
