// Every report text of the system in one place, below every layer that reports: scripts and users
// rely on them word for word.
#pragma once

namespace vkr::msg {

// Error types.
inline constexpr const char* kUndeclared = "undeclared";
// Like kUndeclared above, each error type down to kMemory is a bare lower-case word with no
// conversion, so it needs no filling and reads the same wherever it is printed.
inline constexpr const char* kArgCount = "arg_count";
inline constexpr const char* kArgType = "arg_type";
inline constexpr const char* kIndex = "index";
inline constexpr const char* kSys = "sys";
inline constexpr const char* kFile = "file";
inline constexpr const char* kType = "type";
inline constexpr const char* kValue = "value";
inline constexpr const char* kJson = "json";
inline constexpr const char* kId = "id";
inline constexpr const char* kInterrupt = "interrupt";
inline constexpr const char* kPermission = "permission";
inline constexpr const char* kSyntax = "syntax";
inline constexpr const char* kRecursion = "recursion";
inline constexpr const char* kMemory = "memory";

// Report layout: each heading precedes its part, and the report ends with a line feed. The parts
// are appended rather than printed through a pattern, since a message may carry any byte of a
// script's text.
inline constexpr const char* kReportMessage = "Runtime error: ";
// Each heading after the first begins with a line feed, so every part starts its own line after
// the previous one; kReportLine also ends with one, so the line that follows sits below its
// heading.
inline constexpr const char* kReportLocation = "\nLocation: line ";
inline constexpr const char* kReportAction = "\nAction: ";
inline constexpr const char* kReportType = "\nType: ";
inline constexpr const char* kReportLine = "\nLine:\n";

// Engine messages.
inline constexpr const char* kUndeclaredVariable = "Undeclared variable: %s";
// Under Format, the %s takes the name whole, whatever bytes it holds, so a name with a percent
// sign is copied and never read as a further conversion.
inline constexpr const char* kUndeclaredFunction = "Undeclared function!";
inline constexpr const char* kUndeclaredName = "undeclared variable name";
// Format fills the two %d places in order: Format(kArgCountExact, 3, 2) gives "3 arguments were
// provided, expected 2!".
inline constexpr const char* kArgCountExact = "%d arguments were provided, expected %d!";
inline constexpr const char* kArgCountAtLeast =
    "%d arguments were provided, expected not less than %d!";
inline constexpr const char* kArgCountBetween =
    "%d arguments were provided, expected between %d and %d!";
// Four places take four arguments in order: the position, a name, the found kind and the allowed
// kinds. A place left without an argument is copied as its literal directive text.
inline constexpr const char* kArgKind = "argument %d (%s) is %s, must be one of: %s!";
inline constexpr const char* kDivisionByZero = "division by zero";
inline constexpr const char* kInvalidPower = "invalid power";
inline constexpr const char* kImpossibleIndex = "impossible index";
// The length letters ll are dropped and each number is printed at its widest type, so an index of
// -1 and a length of 3 give "impossible index: -1 for list of length 3".
inline constexpr const char* kImpossibleListIndex =
    "impossible index: %lld for list of length %lld";
inline constexpr const char* kUnsupportedIndexType = "unsupported index type";
inline constexpr const char* kUnsupportedTarget = "unsupported assignment target: %s";
inline constexpr const char* kInvalidPairingKey = "invalid pairing key: %s";
inline constexpr const char* kRecursionDepth = "maximum recursion depth exceeded";
// Formatting the unsigned 10000 turns %llu into %llu again after the ll is dropped and put back,
// giving "line budget of 10000 lines spent".
inline constexpr const char* kLineBudgetSpent = "line budget of %llu lines spent";
inline constexpr const char* kOutOfMemory = "out of memory";
inline constexpr const char* kTaskNotStarted = "cannot start the process: %s";
// An int passed for %d prints as a signed long long, and a text for %s is taken whole, so a
// command's name with any byte fits here.
inline constexpr const char* kOutputTooLong = "output of %s passed %d MiB; the program was stopped";
inline constexpr const char* kCaseOutsideSwitch = "case outside switch";
inline constexpr const char* kBadId = "error retrieving data from provided id";
inline constexpr const char* kPoolUndeclared = "undeclared variable in pool statement: %s";
inline constexpr const char* kPoolNonList = "non-list input in pool statement: %s";
inline constexpr const char* kCommandFailed = "Error executing command: %s";
inline constexpr const char* kPairOddOperands = "pair needs a value for every key";
inline constexpr const char* kPowerTooLarge = "power too large";
inline constexpr const char* kTooManyNames = "too many distinct names";  // the symbol table is full
inline constexpr const char* kInvalidLiteral = "invalid literal: %s";

// Syntax errors found by the front end (each report reads "syntax error: " and the text).
inline constexpr const char* kSyntaxError = "syntax error: %s";
inline constexpr const char* kAnIndentedBlock =
    "an indented block";  // how a block reads in a message
inline constexpr const char* kAnEmptyWord = "an empty word";
inline constexpr const char* kBracketsTooDeep = "brackets nested too deeply";
inline constexpr const char* kExpressionTooDeep = "expression nested too deeply";
inline constexpr const char* kExpectedValue = "expected a value, found %s";
inline constexpr const char* kNothingOnLeft = "%s has nothing on its left";  // = or &=
inline constexpr const char* kEmptyTarget = "empty target before =";
inline constexpr const char* kCannotAssignTo = "cannot assign to %s";
inline constexpr const char* kNothingToAssign = "nothing to assign on the right of =";
inline constexpr const char* kIndexedTargetName = "an indexed target needs a variable before '";
inline constexpr const char* kIndexedTargetEmptyIndex = "an indexed target has an empty index";
inline constexpr const char* kNeedsCount = "%s needs a count";
inline constexpr const char* kNeedsCondition = "%s needs a condition";
inline constexpr const char* kNamesOnEachSide = "%s needs a name on each side";  // -> or <-
inline constexpr const char* kErrorNames = "error takes names separated by commas";
inline constexpr const char* kProcessResultClause = "process needs a result clause: result -> list";
inline constexpr const char* kProcessNames = "process takes names separated by commas";
inline constexpr const char* kForClause = "for needs a clause: source -> name";
inline constexpr const char* kFuncName = "func needs a name";
inline constexpr const char* kFuncParameters = "func parameters are names separated by commas";
inline constexpr const char* kElseCondition =
    "else takes no condition; put an if inside the else block";
inline constexpr const char* kTooManyReturns = "too many nested returns";
inline constexpr const char* kReturnEmptyValue = "return has an empty value between commas";
// The closing bracket comes first, then the opening one: Format(kNoMatchingOpen, ")", "(") gives
// ") has no matching (".
inline constexpr const char* kNoMatchingOpen = "%s has no matching %s";  // closing, opening bracket
inline constexpr const char* kNotClosed = "%s is never closed";
inline constexpr const char* kEmptyParentheses = "nothing between ( and )";
inline constexpr const char* kPairEntryNoColon = "pair entry has no ':'";
inline constexpr const char* kPairEntryNoKey = "pair entry has no key before ':'";
inline constexpr const char* kPairEntryNoValue = "pair entry has no value after ':'";
inline constexpr const char* kEmptyElement = "empty element between commas";
inline constexpr const char* kEmptyArgument = "empty argument between commas";
inline constexpr const char* kNoLeftOperand = "operator %s has no left operand";
inline constexpr const char* kNoRightOperand = "operator %s has no right operand";
inline constexpr const char* kNoFunctionName = "! has no function name";
inline constexpr const char* kNeedsFunctionName = "! needs a function name, found %s";
inline constexpr const char* kUnexpectedAfterValue = "unexpected %s after the value";
// Each %s takes its own argument, so the name must be given twice; with only one, the second %s
// stays in the text as written.
inline constexpr const char* kUnexpectedAfterName =
    "unexpected ( after %s; a call is written !%s a, b";
inline constexpr const char* kUnexpectedAfterTarget = "unexpected %s after the target %s";
// As with kUnexpectedAfterName, the target's name fills both %s places, so it is passed twice.
inline constexpr const char* kElementTarget =
    "unexpected [ after the target %s; an element is written %s'i";
inline constexpr const char* kNeverClosed = "%s opened here is never closed";
inline constexpr const char* kMissingColon = "missing : at the end of the %s header";
inline constexpr const char* kMissingBlock = "the %s header has no indented block under it";
inline constexpr const char* kBlockBelowHeader =
    "the %s block goes on the lines below the header, indented";
inline constexpr const char* kNotABlockStatement =
    "%s is not a statement; blocks open under if, else, while, for, repeat, switch, case, func, "
    "error, process and pool";
inline constexpr const char* kUnexpectedIndentation = "unexpected indentation";
inline constexpr const char* kShellLineBlock =
    "a line with $ is a shell command and opens no block";
inline constexpr const char* kTabIndentation = "indent with spaces, not tabs";

// Spans, ordering and the text and collection built-ins.
inline constexpr const char* kUnsupportedSpanContent = "unsupported Span content";
inline constexpr const char* kSpanTooLong = "span too long: %lld elements";
inline constexpr const char* kImpossibleSpanIndex = "impossible span index: %lld";
// A number passed for %s is printed as %lld prints it: Format(kSpanKindMismatch, 2, 1) gives
// "cannot append item with type code 2 to span with type code 1".
inline constexpr const char* kSpanKindMismatch =
    "cannot append item with type code %s to span with type code %s";
inline constexpr const char* kUnsupportedSpanType = "unsupported type!";
inline constexpr const char* kEmptySpan = "cannot create a span with length 0";
inline constexpr const char* kSpanAppendKind = "cannot append to a span of %s";
// Six places: two pairs of unsigned numbers, each followed by a text in parentheses. A signed
// number given for %llu is printed as %lld, since u is not among "ouxX".
inline constexpr const char* kImpossibleComparison =
    "impossible comparison in sort function: #&{%llu %llu} (%s) against #&{%llu %llu} (%s)";
inline constexpr const char* kRangeStepZero = "range step cannot be zero";
inline constexpr const char* kTypeMismatch = "type mismatch: %s instead of %s";
inline constexpr const char* kJoinNonStr = "cannot join list with non-str items within";
inline constexpr const char* kNegativeItc = "negative integer conversion to str";
inline constexpr const char* kEmptyCti = "zero length string in cti";
// The quotes around the first %s do not stop a quote inside the text; the text is copied whole,
// then the kind name follows.
inline constexpr const char* kCannotConvert = "cannot convert \"%s\" to %s";  // text, kind
inline constexpr const char* kOddHex = "odd length hex string";
// A single char argument for %s appends exactly one byte, so a digit 'g' reads "invalid hex digit
// 'g'".
inline constexpr const char* kBadHexDigit = "invalid hex digit '%s'";
// The byte position is a signed 64-bit number; Format prints it through %lld whatever width the
// caller passes.
inline constexpr const char* kBadBase64 = "illegal base64 data at input byte %lld";

// Console, program control, code loading, files, network and host programs.
inline constexpr const char* kKeyboardInterrupt = "keyboard interrupt!";
inline constexpr const char* kSafeModeWrite = "cannot write to files when in safe mode!";
inline constexpr const char* kSandboxed = "cannot reach the host when in sandbox mode!";
inline constexpr const char* kNotInThisBuild = "cannot call this function under this build";
inline constexpr const char* kEmptyCommand = "empty command";
inline constexpr const char* kExitStatus = "exit status %d";
inline constexpr const char* kBadPattern = "syntax error in pattern";
inline constexpr const char* kConnectTimedOut =
    "HTTP connect time-out: no connection after %s s (VELKARO_CONNECT_TIMEOUT)";
inline constexpr const char* kRequestTimedOut =
    "HTTP time-out: no complete answer after %s s (VELKARO_HTTP_TIMEOUT)";
// Two texts: first the setting's name, then the value that failed to read as seconds, inside
// quotes.
inline constexpr const char* kBadTimeout = "%s is not a number of seconds: \"%s\"";
inline constexpr const char* kJsonCycle = "json: unsupported value: encountered a cycle";
inline constexpr const char* kJsonTooDeep = "json: unsupported value: nesting too deep";
inline constexpr const char* kInvalidJson = "invalid JSON: %s";
// The %d is the depth limit; an int argument prints in its plain decimal form.
inline constexpr const char* kJsonReadTooDeep = "invalid JSON: nested more than %d levels deep";

// Host calls: the call and the system's reason, lower case.
inline constexpr const char* kHostCallFailed = "%s: %s";     // call, reason
inline constexpr const char* kHostPathFailed = "%s %s: %s";  // call, path, reason
inline constexpr const char* kUnknownHostError = "unknown error";
inline constexpr const char* kEndedBySignal = "signal: %s";
inline constexpr const char* kUnknownSignal = "unknown signal";
inline constexpr const char* kCannotBeLoaded = "%s: cannot be loaded";  // library or symbol

// Diagnostics on the error stream: the pool's workers and the collector's totals.
inline constexpr const char* kPoolWorkerStarted = "Worker: %d\n";
// The diagnostics that go to the error stream carry their own line feed, unlike the report texts
// above.
inline constexpr const char* kPoolCompleted = "completed\n";
inline constexpr const char* kCollectionTotals =
    "collections: %llu, %.3f s of %.3f s processor time\n";

// The command line.
inline constexpr const char* kUsage =
    "usage: velkaro [-debug] [-source] [-safe] SCRIPT [WORD...]   run a script\n"
    "       velkaro [-safe]                                      open the console\n"
    "       velkaro -server [PORT | HOST:PORT] [-source] [-safe] [SCRIPT]\n"
    "                                                            serve posted code over HTTP\n"
    "       velkaro -h | --help | --version\n"
    "\n"
    "  SCRIPT     the first word naming a file, here or beside velkaro; without a word,\n"
    "             main.vkr is looked for, and without one the console opens\n"
    "  WORD       words for the script, read with !system \"args\"\n"
    "  -debug     list the compiled actions, then print the run's duration\n"
    "  -source    print the script between two rules before running it\n"
    "  -safe      make !write fail\n"
    "  -server    run the script, then answer HTTP POST requests that carry code\n"
    "             (port 5000 on 127.0.0.1 unless given)\n"
    "  -h, --help show this help; --version shows the version\n"
    "\n"
    "The language guide is docs/guide.md in the source tree; see also man velkaro.\n";
// The %s is filled with a text, and the line feed ends the line.
inline constexpr const char* kVersionLine = "Velkaro %s\n";
inline constexpr const char* kRunTook = "interpreter took %s\n";
inline constexpr const char* kCannotFindScript = "velkaro: cannot find script: %s\n";
// The path is copied first, then the reason ReadScriptFile gave, each filling one %s in order.
inline constexpr const char* kCannotReadScript =
    "velkaro: cannot read script %s: %s\n";  // path, reason
// ReadScriptFile sets this reason when stat finds a directory, before open is tried; a failed open
// gives the system's text in lower case instead, and a failed read kReadFailed.
inline constexpr const char* kIsADirectory = "is a directory";
// Set when ReadToEnd returns a nonzero errno; the descriptor is closed before the reason is
// stored.
inline constexpr const char* kReadFailed = "read failed";

// Server mode: start-up failures on the error stream, and the plain-text answers to refused
// requests.
inline constexpr const char* kCannotStartServer = "velkaro: cannot start server mode: %s\n";
inline constexpr const char* kNoServerProgram = "no server program at %s";
// The address is copied as a text first, then the reason, such as kCannotBind.
inline constexpr const char* kCannotListen =
    "velkaro: cannot listen on %s: %s\n";  // address, reason
inline constexpr const char* kCannotBind = "cannot bind the address";
// The port word is quoted and taken whole, so even an empty word gives a readable message.
inline constexpr const char* kInvalidPort = "invalid port \"%s\"";
inline constexpr const char* kBadRequestLines =
    "velkaro: VELKARO_REQUEST_LINES must be a positive whole number\n";
// Each answer ends with a line feed; kAnswerInvalidJson takes one text, and the others take none.
inline constexpr const char* kAnswerInvalidJson = "Invalid JSON: %s\n";
inline constexpr const char* kAnswerAbandoned = "Request abandoned\n";
inline constexpr const char* kAnswerTimeout = "Request timeout\n";
inline constexpr const char* kAnswerHeadersTooLarge = "Request header fields too large\n";
inline constexpr const char* kAnswerMethodNotAllowed = "Method not allowed\n";
inline constexpr const char* kAnswerBadRequest = "Bad request\n";
inline constexpr const char* kAnswerBodyTooLarge = "Request body too large\n";
// The %d is the nesting limit, and the text fills the %s of kAnswerInvalidJson, which adds the
// line feed.
inline constexpr const char* kBodyTooDeep = "the body nests deeper than %d levels";
inline constexpr const char* kBodyNotObject = "the body is %s, not an object";  // JSON type name
// The inner quotes are escaped so the field name shows quoted in the answer.
inline constexpr const char* kVariablesNotStrings = "\"variables\" is not an array of strings";
inline constexpr const char* kCodeNotString = "\"code\" is not a string";
inline constexpr const char* kJsonUnsupportedNumber =
    "json: unsupported value: %s";  // NaN, +Inf, -Inf

}  // namespace vkr::msg
