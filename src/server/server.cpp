// Server mode: HTTP POST requests run code in one shared interpreter and get its variables as JSON.
#include "server/server.h"

#include <httplib.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "concurrency/family_lock.h"
#include "engine/interpreter.h"
#include "engine/output.h"
#include "front/source_listing.h"
#include "front/symbols.h"
#include "server/answer.h"
#include "server/job_queue.h"
#include "server/request_body.h"
#include "server/json_writer.h"
#include "server/run_request.h"

namespace vkr {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// Where to listen: "PORT" means the loopback address, "HOST:PORT" the given host.
struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

bool ParseAddress(const std::string& word, ListenAddress* address, std::string* reason) {
  std::string port = word;
  size_t colon = word.rfind(':');
  if (colon != std::string::npos) {
    address->host = word.substr(0, colon);
    port = word.substr(colon + 1);
    // "[::1]:8080": brackets only mark an IPv6 host off from its port.
    if (address->host.size() >= 2 && address->host.front() == '[' && address->host.back() == ']') {
      address->host = address->host.substr(1, address->host.size() - 2);
    }
    if (address->host.empty()) address->host = "127.0.0.1";
  }
  bool digits = !port.empty() && port.size() <= 5 &&
                port.find_first_not_of("0123456789") == std::string::npos;
  int number = digits ? std::stoi(port) : 0;
  if (number < 1 || number > 65535) {
    *reason = "invalid port \"" + port + "\"";
    return false;
  }
  address->port = number;
  return true;
}

// SO_REUSEADDR only: a port another listener holds must make our bind fail.
void ListenSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// The system's text for an error number, in lower case like the rest of our messages.
std::string Reason(int error) {
  std::string text = std::strerror(error);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void PlainAnswer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(body, kPlainText);
}

// The shared interpreter and the work done on it. Only the serving thread touches it.
class SharedInterpreter {
 public:
  // Runs the start-up script whole; its failure has printed a report and is not fatal.
  void RunStartupScript(const std::string& text, const std::string& path) {
    std::string root;
    in_ = Interpreter::NewInterpreter(text, path, &root);
    in_->Nothing(Intern("Nothing"));
    (void)in_->Run(root);
    FlushOut();
  }

  // Compiles and runs posted code and gives the answer body. In clean mode the nodes the code
  // added are dropped afterwards, so only its variables outlive the request.
  std::string RunJson(const RunRequest& request, bool clean) {
    if (!in_) in_ = Interpreter::NewBare();  // no start-up script: no built-ins, no Nothing
    FamilyTurn turn(*in_);  // processes of earlier requests may still run beside this one
    std::unordered_set<std::string> before;
    if (clean) {
      for (std::string& name : in_->Code->Names()) before.insert(std::move(name));
    }
    std::string root = in_->Compile(request.Code);
    DropClosingCollection(root);
    (void)in_->Run(root);  // a failure has printed its report; the answer goes out all the same
    FlushOut();
    std::string body = WriteJson(JsonNode(AnswerObject(*in_, request.Variables))) + "\n";
    if (clean) {
      for (const std::string& name : in_->Code->Names()) {
        if (!before.count(name)) in_->Code->Erase(name);
      }
    }
    return body;
  }

 private:
  // The root node ends with the "GC" of its last line; it is left out so that the temporaries
  // of that line can still be read.
  void DropClosingCollection(const std::string& root) {
    NodePtr node = in_->Code->Find(root);
    if (!node || node->size() <= 1) return;
    auto trimmed = std::make_shared<Node>(node->begin(), node->end() - 1);
    in_->Code->Put(root, std::move(trimmed));
  }

  std::shared_ptr<Interpreter> in_;
};

void AnswerRequest(const httplib::Request& req, const httplib::ContentReader& read,
                   httplib::Response& res, JobQueue& jobs, SharedInterpreter& shared) {
  std::string body;
  if (!ReadRequestBody(req, res, read, &body)) return;  // the error handler writes the text
  bool clean = req.get_param_value("compile").empty();
  RunRequest request;
  std::string error;
  if (!DecodeRunRequest(body, &request, &error)) {
    PlainAnswer(res, 400, "Invalid JSON: " + error + "\n");
    return;
  }
  std::string answer = jobs.Submit([&] { return shared.RunJson(request, clean); });
  res.status = 200;
  res.set_content(answer, "application/json");
}

void RegisterHandlers(httplib::Server& server, JobQueue& jobs, SharedInterpreter& shared) {
  const char* every_path = ".*";
  auto not_allowed = [](const httplib::Request&, httplib::Response& res) {
    PlainAnswer(res, 405, "Method not allowed\n");
  };
  server.Get(every_path, not_allowed);
  server.Put(every_path, not_allowed);
  server.Patch(every_path, not_allowed);
  server.Delete(every_path, not_allowed);
  server.Options(every_path, not_allowed);
  // The body is read by the handler, not the HTTP layer, which would parse a form-typed body into
  // parameters and measure a chunked one only after holding it whole.
  server.Post(every_path, [&](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& read) {
    AnswerRequest(req, read, res, jobs, shared);
  });
  // Refusals without a body of their own (malformed requests, bodies over the limit) get a text.
  httplib::Server::HandlerWithResponse fill_in = [](const httplib::Request&,
                                                     httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* text = res.status == 413 ? "Request body too large\n" : "Bad request\n";
    PlainAnswer(res, res.status, text);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(fill_in);
}

bool ReadWhole(const std::string& path, std::string* text, std::string* reason) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *reason = "is a directory";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *reason = Reason(errno);
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) {
    *reason = "read failed";
    return false;
  }
  *text = content.str();
  return true;
}

// A client that hangs up must not end the server; a handler (unlike an ignored signal) is not
// inherited by host programs that posted code starts.
void KeepGoingOnBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

int CannotListen(const std::string& address, const std::string& reason) {
  FlushOut();
  std::fprintf(stderr, "velkaro: cannot listen on %s: %s\n", address.c_str(), reason.c_str());
  return 1;
}

}  // namespace

int RunServer(const std::string& address, const std::string& script, bool show_source) {
  ListenAddress where;
  std::string reason;
  if (!ParseAddress(address, &where, &reason)) return CannotListen(address, reason);

  httplib::Server server;
  server.set_socket_options(ListenSocketOptions);
  server.set_payload_max_length(kMaxRequestBody);
  server.set_tcp_nodelay(true);  // small answers go out at once, not after a delayed ack
  errno = 0;
  if (!server.bind_to_port(where.host, where.port)) {
    int error = errno;
    return CannotListen(address, error ? Reason(error) : "cannot bind the address");
  }
  KeepGoingOnBrokenPipes();

  SharedInterpreter shared;
  if (!script.empty()) {
    // An unreadable script (a directory named like the port word, say) is reported and the
    // server starts with the built-ins only.
    std::string text;
    if (!ReadWhole(script, &text, &reason)) {
      std::fprintf(stderr, "velkaro: cannot read script %s: %s\n", script.c_str(), reason.c_str());
    }
    if (show_source) Out(ShowSource(text));
    shared.RunStartupScript(text, script);
  }

  // HTTP threads hand requests to this thread, which owns the shared interpreter and its large
  // stack, so requests run one at a time and recurse as deep as scripts do.
  JobQueue jobs;
  RegisterHandlers(server, jobs, shared);
  std::thread listener([&] {
    server.listen_after_bind();
    jobs.Close();
  });
  jobs.Serve();
  listener.join();
  FlushOut();
  return 0;
}

}  // namespace vkr
