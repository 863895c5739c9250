#pragma once
// The plain web pages the sample server answers (portal pages, exam pages):
// a whole HTML document with a title and a body.

#include <string>

#include "SampleServer.h"

namespace sample {

// The text with "&", "<", ">" and '"' written as entities.
std::string escapeHtml(const std::string& text);

// "text/html; charset=utf-8": a document titled `title` (also its heading)
// around `body` (HTML, not escaped here).
Response htmlPage(const std::string& title, const std::string& body, int status = 200);

}  // namespace sample
