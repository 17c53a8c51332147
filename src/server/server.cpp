// Server mode: HTTP POST requests run code in one shared interpreter and get its variables as JSON.
#include "server/server.h"

#include <httplib.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "base/script_file.h"
#include "base/symbols.h"
#include "engine/collector.h"
#include "engine/family_turn.h"
#include "engine/interpreter.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "front/source_listing.h"
#include "json/json_writer.h"
#include "server/answer.h"
#include "server/connection.h"
#include "server/connection_threads.h"
#include "server/job_queue.h"
#include "server/request_body.h"
#include "server/request_head.h"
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
    *reason = Format(msg::kInvalidPort, port);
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

// A refusal: a plain text, and the connection ends after it (see HttpServer).
void PlainAnswer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  if (!res.has_header("Connection")) res.set_header("Connection", "close");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(body, kPlainText);
}

// What a clean-mode request leaves behind once its nodes are gone: the store's working names of
// those nodes (a block statement binds its node's name; `for` and `switch` keep copies under
// names made from it), and the names first seen in its code.
struct Leftovers {
  std::vector<Sym> bindings;  // to unbind from the shared store
  std::vector<Sym> names;     // to release, when nothing binds them
};

// The names the actions of a node that is going away brought along.
void NoteLeftovers(const std::string& node_name, const Node& node, Leftovers* left) {
  Sym node_sym = Intern(node_name);
  left->bindings.push_back(node_sym);
  left->names.push_back(node_sym);
  Sym case_copy = Intern("_case" + node_name);
  left->bindings.push_back(case_copy);
  left->names.push_back(case_copy);
  for (const Action& a : node) {
    if (a.op == Op::Const)
      left->names.insert(left->names.end(), a.operand_syms.begin(), a.operand_syms.end());
    if (a.op == Op::For) {
      // The copy a `for` walks is named after its body node and each walked variable.
      for (size_t i = 0; i + 1 < a.Variables.size(); i += 2) {
        Sym copy = ForCopySym(a, i);
        left->bindings.push_back(copy);
        left->names.push_back(copy);
      }
    }
  }
}

// The opt-in budget of lines per request, from VELKARO_REQUEST_LINES; 0 for none. False when
// the variable holds no positive whole number.
bool RequestLineBudget(uint64_t* lines) {
  const char* text = std::getenv("VELKARO_REQUEST_LINES");
  *lines = 0;
  if (!text || !*text) return true;
  std::string digits = text;
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *lines = std::stoull(digits);
  return *lines > 0;
}

// The shared interpreter and the work done on it. Only the serving thread touches it.
class SharedInterpreter {
 public:
  explicit SharedInterpreter(uint64_t line_budget) : line_budget_(line_budget) {}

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
    // Without a start-up script the interpreter is a script's: built-ins and Nothing.
    if (!in_) in_ = Interpreter::NewInterpreter("", "");
    FamilyTurn turn(*in_);  // processes of earlier requests may still run beside this one
    SymMark mark = MarkSyms();
    std::unordered_set<std::string> before;
    if (clean) {
      for (std::string& name : in_->Code->Names()) before.insert(std::move(name));
    }
    std::string root = in_->Compile(request.Code);
    DropClosingCollection(root);
    SetLineBudget(line_budget_, /*report=*/true);
    (void)in_->Run(root);  // a failure has printed its report; the answer goes out all the same
    SetLineBudget(0);
    in_->halt = false;  // a run stopped on the budget halts the interpreter; the next one runs
    FlushOut();
    std::string body = WriteJson(JsonNode(AnswerObject(*in_, request.Variables))) + "\n";
    Leftovers left;
    if (clean) {
      for (const std::string& name : in_->Code->Names()) {
        if (before.count(name)) continue;
        if (NodePtr node = in_->Code->Find(name)) NoteLeftovers(name, *node, &left);
        in_->Code->Erase(name);
      }
    }
    ForgetLeftovers(mark, left);
    // The closing "GC" of the code was left out; the collection it would have made is made now.
    GCE(*in_);
    return body;
  }

 private:
  // The root node ends with the "GC" of its last line; it is left out so that the temporaries
  // of that line can still be read.
  void DropClosingCollection(const std::string& root) {
    NodePtr node = in_->Code->Find(root);
    if (!node || node->size() <= 1) return;
    in_->Code->PutWithoutClosingCollection(root, *node);
  }

  // Unbinds and releases what a request left, unless a process it started still runs: that one
  // may be running the very nodes, so the request's leftovers then stay.
  void ForgetLeftovers(SymMark mark, const Leftovers& left) {
    if (in_->family->tasks.load() > 1 || !in_->Processes.empty()) return;
    for (Sym sym : left.bindings) {
      const Value* value = in_->HoldsOwn(sym) ? in_->Lookup(sym) : nullptr;
      // A node's own name holds Nothing; a script that stored something there keeps it.
      if (value && (value->Is(Kind::Noth) || SymName(sym).compare(0, 6, "_node_") != 0)) {
        in_->RemoveName(sym);
      }
    }
    std::vector<Sym> unused;
    for (Sym sym : left.names) {
      if (!in_->HoldsOwn(sym)) unused.push_back(sym);
    }
    ReleaseSymsSince(mark, unused);
  }

  std::shared_ptr<Interpreter> in_;
  uint64_t line_budget_;
};

// The connection the calling HTTP thread serves. A connection is served whole on one thread, so
// the request handler finds its client here.
struct ServedConnection {
  ClientConnection* connection = nullptr;
  bool close = false;  // the answer given asks for the connection to end
};
thread_local ServedConnection served;

void AnswerRequest(const httplib::Request& req, const httplib::ContentReader& read,
                   httplib::Response& res, JobQueue& jobs, SharedInterpreter& shared) {
  std::string body;
  if (!ReadRequestBody(req, res, read, &body)) return;  // the error handler writes the text
  bool clean = req.get_param_value("compile").empty();
  auto request = std::make_shared<RunRequest>();
  std::string error;
  if (!DecodeRunRequest(body, request.get(), &error)) {
    PlainAnswer(res, 400, Format(msg::kAnswerInvalidJson, error));
    return;
  }
  socket_t client = served.connection->socket();
  std::optional<std::string> answer =
      jobs.Submit([&shared, request, clean] { return shared.RunJson(*request, clean); },
                  [client] { return ClientConnection::Gone(client); });
  if (!answer) {  // the client went away; nobody reads this
    res.set_header("Connection", "close");
    PlainAnswer(res, 503, msg::kAnswerAbandoned);
    return;
  }
  res.status = 200;
  res.set_content(*answer, "application/json");
}

// The HTTP layer with connections of our own: each is read through a ClientConnection, which
// keeps pipelined requests, caps the head and times a client out, and a request's head is judged
// before the HTTP layer reads it.
class HttpServer final : public httplib::Server {
 public:
  HttpServer() {
    new_task_queue = [] { return new ConnectionThreads(); };
    // What the Keep-Alive header of an answer announces.
    set_keep_alive_max_count(kRequestsPerConnection);
    set_keep_alive_timeout(kSilenceLimit.count());
    // Called once an answer is written: a refusal or an answer that asks for it ends the
    // connection, whose stream can no longer be trusted.
    set_logger([](const httplib::Request&, const httplib::Response& res) {
      if (res.status >= 400 || res.get_header_value("Connection") == "close") served.close = true;
    });
  }

 private:
  // Kept-alive connections serve this many requests before they close.
  static constexpr size_t kRequestsPerConnection = 100;

  bool process_and_close_socket(socket_t sock) override {
    ClientConnection connection(sock);
    served = ServedConnection{&connection};
    Serve(connection);
    served = ServedConnection{};
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  void Serve(ClientConnection& connection) {
    for (size_t count = 1; count <= kRequestsPerConnection; ++count) {
      std::string_view head;
      switch (connection.AwaitHead(&head)) {
        case ClientConnection::Arrival::kHead: break;
        case ClientConnection::Arrival::kClosed: return;
        case ClientConnection::Arrival::kTimedOut:
          return Refuse(connection, 408, "Request Timeout", msg::kAnswerTimeout);
        case ClientConnection::Arrival::kHeadTooLarge:
          return Refuse(connection, 431, "Request Header Fields Too Large",
                        msg::kAnswerHeadersTooLarge);
      }
      switch (JudgeRequestHead(head, kMaxRequestBody)) {
        case HeadVerdict::kServe: break;
        case HeadVerdict::kMethodNotAllowed:
          return Refuse(connection, 405, "Method Not Allowed", msg::kAnswerMethodNotAllowed,
                        head.substr(0, 5) == "HEAD ");
        case HeadVerdict::kConflictingLength:
          return Refuse(connection, 400, "Bad Request", msg::kAnswerBadRequest);
        case HeadVerdict::kBodyTooLarge:
          return Refuse(connection, 413, "Payload Too Large", msg::kAnswerBodyTooLarge);
      }
      bool last = count == kRequestsPerConnection;
      bool client_closes = false;
      served.close = false;
      if (!process_request(connection, last, client_closes, nullptr)) return;
      if (served.close) return connection.CloseAfterAnswer();
      if (client_closes || last) return;
    }
  }

  static void Refuse(ClientConnection& connection, int status, const char* reason, const char* body,
                     bool head_only = false) {
    connection.Refuse(status, reason, body, head_only);
    connection.CloseAfterAnswer();
  }
};

void RegisterHandlers(httplib::Server& server, JobQueue& jobs, SharedInterpreter& shared) {
  const char* every_path = ".*";
  // Other methods are refused before the HTTP layer reads them; these catch what gets past.
  auto not_allowed = [](const httplib::Request&, httplib::Response& res) {
    PlainAnswer(res, 405, msg::kAnswerMethodNotAllowed);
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
    const char* text = res.status == 413 ? msg::kAnswerBodyTooLarge : msg::kAnswerBadRequest;
    PlainAnswer(res, res.status, text);
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(fill_in);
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
  std::fputs(Format(msg::kCannotListen, address, reason).c_str(), stderr);
  return 1;
}

}  // namespace

int RunServer(const std::string& address, const std::string& script, bool show_source) {
  ListenAddress where;
  std::string reason;
  if (!ParseAddress(address, &where, &reason)) return CannotListen(address, reason);

  uint64_t line_budget = 0;
  if (!RequestLineBudget(&line_budget)) {
    std::fputs(msg::kBadRequestLines, stderr);
    return 1;
  }

  HttpServer server;
  server.set_socket_options(ListenSocketOptions);
  server.set_payload_max_length(kMaxRequestBody);
  server.set_tcp_nodelay(true);  // small answers go out at once, not after a delayed ack
  errno = 0;
  if (!server.bind_to_port(where.host, where.port)) {
    int error = errno;
    return CannotListen(address, error ? Reason(error) : msg::kCannotBind);
  }
  KeepGoingOnBrokenPipes();

  SharedInterpreter shared(line_budget);
  if (!script.empty()) {
    // An unreadable script (a directory named like the port word, say) is reported and the
    // server starts with the built-ins only.
    std::string text;
    if (!ReadScriptFile(script, &text, &reason)) {
      std::fputs(Format(msg::kCannotReadScript, script, reason).c_str(), stderr);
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
