#include "core/package/ParseManager.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/util/UtilManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A parsed document, freed on scope exit. An empty or broken document has no
// root; the readers then find no elements.
class XmlDocument {
 public:
  XmlDocument(const std::string& bytes, const char* what) {
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
      base::log::format("%s: document too large, read as empty", what);
      return;
    }
    // Network off; no entity substitution, DTD loading or huge-document mode;
    // libxml2's own error printing off (the failure is logged below). Small
    // texts are kept inside their nodes (the readers never change the tree).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    // Handed over through input callbacks rather than as one block of
    // memory, which libxml2 would first copy whole: it then holds only the
    // part it is parsing.
    Input input{bytes.data(), bytes.size()};
    doc_ = xmlReadIO(&Input::read, nullptr, &input, nullptr, nullptr, options);
    if (!doc_) {
      const xmlError* error = xmlGetLastError();
      std::string message = error && error->message ? base::strings::trim(error->message) : "unknown error";
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      base::log::format("%s: not a well-formed XML document (%s), read as empty", what, message.c_str());
    }
  }
  ~XmlDocument() {
    if (doc_) xmlFreeDoc(doc_);
  }
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  xmlNode* root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }

 private:
  struct Input {
    const char* next;
    size_t left;
    static int read(void* context, char* buffer, int length) {
      auto* in = static_cast<Input*>(context);
      const size_t n = std::min(in->left, static_cast<size_t>(length > 0 ? length : 0));
      std::memcpy(buffer, in->next, n);
      in->next += n;
      in->left -= n;
      return static_cast<int>(n);
    }
  };

  xmlDoc* doc_ = nullptr;
};

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Calls fn for every element child of `parent` (optionally only those named
// `name`), in document order.
template <typename Fn>
void eachElement(const xmlNode* parent, const char* name, Fn&& fn) {
  if (!parent) return;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name && !named(child, name)) continue;
    fn(child);
  }
}

// The value of an attribute that is one piece of text (the usual case), as
// libxml2 holds it; null for an attribute that is absent, defaulted by the
// document type or holds entity references (those go through xmlGetProp).
const char* plainAttribute(const xmlNode* node, const char* name) {
  const xmlAttr* attr = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!attr || attr->type != XML_ATTRIBUTE_NODE) return nullptr;
  const xmlNode* text = attr->children;
  if (!text) return "";
  if (text->type != XML_TEXT_NODE || text->next || !text->content) return nullptr;
  return reinterpret_cast<const char*>(text->content);
}

std::string attribute(const xmlNode* node, const char* name) {
  if (const char* plain = plainAttribute(node, name)) return plain;
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return "";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

int32_t intAttribute(const xmlNode* node, const char* name) {
  return base::int32Value(nlohmann::json(attribute(node, name)));
}

// The attribute reads "true" in any letter case.
bool trueAttribute(const xmlNode* node, const char* name) {
  const char* plain = plainAttribute(node, name);
  if (!plain) return base::strings::toLower(attribute(node, name)) == "true";
  return xmlStrcasecmp(reinterpret_cast<const xmlChar*>(plain), reinterpret_cast<const xmlChar*>("true")) == 0;
}

// The text of an element: its text and CDATA descendants in document order.
// Entity references are not followed, so a document's own entities (external
// ones above all) never reach the models.
void appendText(const xmlNode* node, std::string& out) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) out += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      appendText(child, out);
    }
  }
}

std::string textContent(const xmlNode* node) {
  std::string text;
  appendText(node, text);
  return text;
}

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

int32_t seconds(const std::string& pos) { return UtilManager::posToPosString(pos); }

// The service hub's flag (DataManager::isHaveChild refers to the shared
// reader's), read by the chapter lists and the players: no until the
// manifest being read shows a chapter holding lessons. Tools and benchmarks
// read manifests without an application context, and so without a hub to
// tell.
void setHubHasChapters(bool value) {
  if (base::AppContext::currentIfAny()) ParseManager::sharedManager().isHaveChild = value;
}

}  // namespace

ParseManager::ParseManager() = default;

ParseManager& ParseManager::sharedManager() { return base::AppContext::current().single<ParseManager>(); }

std::vector<std::shared_ptr<ImsmanifestXML>> ParseManager::loadImsmanifestXML(const std::string& bytes) {
  bool haveChild = false;
  setHubHasChapters(false);
  std::vector<std::shared_ptr<ImsmanifestXML>> result;
  auto wrapper = std::make_shared<ImsmanifestXML>();

  XmlDocument doc(bytes, "imsmanifest.xml");
  xmlNode* root = doc.root();

  eachElement(root, "organizations", [&](xmlNode* organizations) {
    wrapper->ID = attribute(organizations, "default");
    eachElement(organizations, "organization", [&](xmlNode* organization) {
      eachElement(organization, "item", [&](xmlNode* item) {
        auto chapter = std::make_shared<ImsmanifestXML>();
        chapter->ID = attribute(item, "identifier");
        chapter->identifierref = attribute(item, "identifierref");
        chapter->isvisible = trueAttribute(item, "isvisible");
        eachElement(item, nullptr, [&](xmlNode* child) {
          if (named(child, "title")) {
            // The chapter joins the result when its title is read; a chapter
            // without a title is left out, one with two titles is listed twice.
            chapter->title = textContent(child);
            result.push_back(chapter);
          } else if (named(child, "item") && child->children) {
            eachElement(child, "title", [&](xmlNode* title) {
              auto lesson = std::make_shared<ImsmanifestXML>();
              lesson->title = textContent(title);
              lesson->identifierref = attribute(child, "identifierref");
              lesson->isvisible = trueAttribute(child, "isvisible");
              haveChild = true;
              chapter->cellList.push_back(std::move(lesson));
            });
          }
        });
      });
    });
  });

  if (!haveChild) {
    // One level of items: they are the lessons of a single untitled chapter.
    wrapper->cellList = std::move(result);
    result.clear();
    result.push_back(wrapper);
  }

  // Resource paths by identifier, letter case ignored; when several
  // resources share an identifier the last one wins. A path keeps the
  // letter case the manifest gives it: it names files of the package, and
  // on a case-sensitive file system "resources/SequencingTest.htm" is not
  // "resources/sequencingtest.htm".
  std::unordered_map<std::string, std::string> hrefs;
  eachElement(root, "resources", [&](xmlNode* resources) {
    eachElement(resources, "resource", [&](xmlNode* resource) {
      hrefs[base::strings::toLower(attribute(resource, "identifier"))] = attribute(resource, "href");
    });
  });
  if (!hrefs.empty()) {
    auto assign = [&hrefs](ImsmanifestXML& entry) {
      auto it = hrefs.find(base::strings::toLower(entry.identifierref));
      if (it != hrefs.end()) entry.resource = it->second;
    };
    for (auto& chapter : result) {
      assign(*chapter);
      for (auto& lesson : chapter->cellList) assign(*lesson);
    }
  }
  // A lesson is something to play: an item naming no resource with an href
  // (a sub-chapter one level deeper than the two read here) is none, and
  // would share the key "<course>_" with every other such item.
  for (auto& chapter : result)
    std::erase_if(chapter->cellList, [](const std::shared_ptr<ImsmanifestXML>& lesson) { return lesson->resource.empty(); });

  setHubHasChapters(haveChild);
  return result;
}

std::vector<std::shared_ptr<CourseXML>> ParseManager::loadCourseXML(const std::string& bytes) {
  std::vector<std::shared_ptr<CourseXML>> result;
  XmlDocument doc(bytes, "course.xml");
  int32_t n = 0;
  eachElement(doc.root(), "nav", [&](xmlNode* nav) {
    auto entry = std::make_shared<CourseXML>();
    entry->ID = n++;
    entry->title = attribute(nav, "name");
    entry->action = attribute(nav, "action");
    entry->src = attribute(nav, "src");
    int32_t k = 0;
    eachElement(nav, nullptr, [&](xmlNode* child) {
      auto sub = std::make_shared<CourseXML>();
      sub->ID = k++;
      sub->title = attribute(child, "title");
      sub->action = attribute(child, "action");
      sub->src = attribute(child, "src");
      entry->cellList.push_back(std::move(sub));
    });
    if (entry->action != "exit") result.push_back(std::move(entry));
  });
  return result;
}

ParseManager::DataXML ParseManager::loadDataXML(const std::string& bytes) {
  DataXML data;
  data.EXAM = std::make_shared<ExamXML>();
  int32_t pages = 0;
  int32_t sections = 0;
  int32_t questions = 0;

  XmlDocument doc(bytes, "data.xml");
  eachElement(doc.root(), nullptr, [&](xmlNode* element) {
    if (named(element, "document")) {
      eachElement(element, "page", [&](xmlNode* page) {
        auto p = std::make_shared<PageXML>();
        p->ID = ++pages;
        p->posString = attribute(page, "pos");
        p->pos = seconds(p->posString);
        data.PAGE.push_back(std::move(p));
      });
    } else if (named(element, "menu")) {
      eachElement(element, "section", [&](xmlNode* section) {
        auto parent = std::make_shared<SectionXML>();
        parent->perID = 0;
        parent->ID = sections++;
        parent->title = attribute(section, "title");
        parent->posString = attribute(section, "pos");
        parent->pos = seconds(parent->posString);
        parent->level = 0;
        eachElement(section, "section", [&](xmlNode* childSection) {
          auto child = std::make_shared<SectionXML>();
          child->perID = parent->ID;
          child->ID = sections++;
          child->title = attribute(childSection, "title");
          child->posString = attribute(childSection, "pos");
          child->pos = seconds(child->posString);
          child->level = 1;
          parent->cellList.push_back(std::move(child));
        });
        data.SECTION.push_back(std::move(parent));
      });
    } else if (named(element, "exam")) {
      ExamXML& exam = *data.EXAM;
      exam.examPrenumber = intAttribute(element, "exam_prenumber");
      exam.titlePredisorder = trueAttribute(element, "title_predisorder");
      exam.optionPredisorder = trueAttribute(element, "option_predisorder");
      exam.examNumber = intAttribute(element, "exam_number");
      exam.titleDisorder = trueAttribute(element, "title_disorder");
      exam.optionDisorder = trueAttribute(element, "option_disorder");
      eachElement(element, "question", [&](xmlNode* question) {
        auto q = std::make_shared<QuestionXML>();
        q->ID = ++questions;
        q->title = attribute(question, "title");
        q->answer = upperAscii(attribute(question, "answer"));
        q->point = attribute(question, "point");
        q->posString = attribute(question, "pos");
        q->pos = seconds(q->posString);
        q->pre = attribute(question, "pre") != "0";
        int32_t options = 0;
        eachElement(question, "option", [&](xmlNode* option) {
          auto o = std::make_shared<OptionXML>();
          o->ID = ++options;
          o->title = attribute(option, "title");
          o->isAnswer = o->ID <= static_cast<int32_t>(kLetters.size()) &&
                        q->answer.find(kLetters[o->ID - 1]) != std::string::npos;
          q->optionList.push_back(std::move(o));
        });
        data.QUESTION.push_back(std::move(q));
      });
    }
  });
  return data;
}

bool ParseManager::parseJsonToDict(const std::optional<std::string>& bytes, nlohmann::json& out) {
  if (!bytes) {
    base::log::line("data is nil");
    return false;
  }
  if (!base::parseJson(*bytes, out)) {
    base::log::line("parse json failure");
    return false;
  }
  return true;
}

std::optional<std::string> ParseManager::parseJsonToStr(const std::optional<std::string>& bytes) {
  if (!bytes || !base::strings::isValidUtf8(*bytes)) return std::nullopt;
  return *bytes;
}
