/*
 * Builds the server's plain HTML answers: escapeHtml turns the four markup characters into
 * entities, and htmlPage puts the escaped title in both the title element and the heading.
 */
#include "HtmlPage.h"

namespace sample {

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

Response htmlPage(const std::string& title, const std::string& body, int status) {
  Response r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  // Only the title is escaped; `body` goes in exactly as the caller built it.
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
           "</title></head>\n<body>\n<h1>" + escapeHtml(title) + "</h1>\n" + body + "</body></html>\n";
  return r;
}

}  // namespace sample
