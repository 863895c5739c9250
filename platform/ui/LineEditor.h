#pragma once
// Line editing at a terminal (GNU readline): a prompt, the arrow keys and
// the usual editing keys, a history kept in a file, and Tab completion. Keys
// are read on the main run loop, so a line is handed over, and completion
// asks for its candidates, on the loop's thread; text printed meanwhile
// appears above the prompt and the line being typed.
//
//   ui::LineEditor editor("orvane> ", home + "/history");
//   editor.onLine = [&](std::optional<std::string> line) { ... };  // nullopt: Ctrl-D
//   editor.complete = [&](const std::string& before, const std::string& word) { return words; };
//   editor.start(base::RunLoop::main());
//   ... loop.run() ...
//   editor.stop();                     // saves the history
//
// Readline is one per process: one editor runs at a time.
//
// THREADS: every member on the main loop's thread; a thread of its own only
// waits for the terminal to have input.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class RunLoop;
}

namespace ui {

class LineEditor {
 public:
  LineEditor(std::string prompt, std::string historyFile);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Each line entered; nullopt when the input ends (Ctrl-D on an empty line).
  std::function<void(std::optional<std::string> line)> onLine;
  // Candidates for the word being completed; `before` is the line up to it.
  std::function<std::vector<std::string>(const std::string& before, const std::string& word)> complete;
  // Where the secret part of the line being typed begins (npos: none); it
  // shows as "*" while it is typed and stays so once entered.
  std::function<size_t(const std::string& line)> secretFrom;
  // Whether the line asks for its text on the next line entered, and that
  // text may be a secret: in a paste held whole, the line after it shows
  // as stars whole.
  std::function<bool(const std::string& line)> asksForSecret;
  // Whether a line entered shows nothing of itself (it may be a secret
  // typed where a command goes): it turns to stars as it is entered.
  std::function<bool(const std::string& line)> hidesLine;
  // True while lines entered are typed ahead (another line runs, or waits
  // its turn): such a line is taken off the screen as it is entered, and
  // the prompt is offered again at once; its owner shows it where it runs.
  std::function<bool()> typingAhead;

  // Reads the history and starts taking keys from standard input. The
  // history is the regular file named, or nothing: anything else there (a
  // link, a FIFO, a folder) is neither read nor written, never followed or
  // waited on, and a line above the prompt says so. Lines that carry a
  // secret (secretFrom) are not taken from it.
  void start(base::RunLoop& loop);
  // Stops taking keys, puts the terminal back as it was, saves the history
  // (a new owner-only file put in the old one's place).
  void stop();
  bool isRunning() const { return running_; }

  // Writes the text above the prompt and the line being typed.
  void print(const std::string& text);
  // Drops the line being typed (Ctrl-C at the prompt) and shows a fresh prompt.
  void cancelLine();
  // Keeps the line for the arrow keys and the history file.
  void addHistory(const std::string& line);
  // The next line entered answers a question: `prompt` shows in place of
  // the usual one, and a secret answer shows as stars whole, until
  // endAsk().
  void ask(const std::string& prompt, bool secret);
  void endAsk();
  bool asking() const { return asking_; }
  // Whether the answer being typed shows as stars.
  bool askingSecret() const { return asking_ && askingSecret_; }

  // At most this many lines are kept.
  static constexpr int kHistoryLength = 1000;

 private:
  struct Reader;
  // The note to print when the history file cannot be kept (empty: it is).
  std::string readHistory();
  void saveHistory();
  // Shows `prompt` (redrawn at once unless readline is taking the line
  // just entered: it draws the prompt itself once that is done).
  void showPrompt(const std::string& prompt);
  std::string prompt_;
  std::string historyFile_;
  bool asking_ = false;
  bool askingSecret_ = false;
  bool historyKept_ = false;
  bool running_ = false;
  std::shared_ptr<Reader> reader_;
};

// Keeps the terminal at `fd` from echoing keys until an editor starts
// taking them: a line pasted while the application starts (a password
// among them) would otherwise show in clear before the prompt draws it
// masked. The keys wait, unechoed, for the editor, which shows them as it
// draws its lines. The terminal is put back as it was found when the
// editor starts, when this ends, and when a signal (SIGTERM, SIGHUP,
// SIGQUIT) ends the program meanwhile. Nothing happens when `fd` is no
// terminal. One at a time; main thread only.
class EchoHeld {
 public:
  explicit EchoHeld(int fd);
  ~EchoHeld();
  EchoHeld(const EchoHeld&) = delete;
  EchoHeld& operator=(const EchoHeld&) = delete;
  // Puts the terminal back as it was (once; later calls do nothing).
  static void release();
};

}  // namespace ui
