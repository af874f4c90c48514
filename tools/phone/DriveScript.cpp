/*
 * Turns the text of a drive script into a list of steps, without carrying any of them out.
 * parseDriveScript() takes one line at a time, looks its first word up in commands() and leaves
 * the rest to readArguments(), which consumes the line from the front through a Reader. Parsing
 * stops at the first line that does not fit; the result then holds the error along with the steps
 * read before it.
 */
#include "DriveScript.h"

#include "foundation/Json.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

struct Reader {
    // What is left of the line. It is a view into the caller's string, so it is good only until
    // the next line is read, and the methods return copies.
    std::string_view rest;

    void skipBlanks()
    {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    }
    bool atEnd()
    {
        skipBlanks();
        return rest.empty();
    }
    std::string word()
    {
        skipBlanks();
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t')
            ++n;
        std::string w(rest.substr(0, n));
        rest.remove_prefix(n);
        return w;
    }
    // Gives no value both without an opening quote and without a closing one; the text is consumed
    // only once the closing quote is found. For "a\"b" 5 it returns a"b and leaves the blank and
    // the 5.
    std::optional<std::string> quoted()
    {
        skipBlanks();
        if (rest.empty() || rest.front() != '"')
            return std::nullopt;
        std::string text;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '\\' && i + 1 < rest.size()) {
                // \n is a line break (typed, it presses return); any other escaped character stands for
                // itself.
                const char next = rest[++i];
                text += next == 'n' ? '\n' : next;
            } else if (c == '"') {
                rest.remove_prefix(i + 1);
                return text;
            } else {
                text += c;
            }
        }
        return std::nullopt;
    }
    std::optional<double> number()
    {
        const std::string w = word();
        if (w.empty())
            return std::nullopt;
        char* end = nullptr;
        const double value = std::strtod(w.c_str(), &end);
        // strtod must have used the whole word: "1.5" is a number, "1.5s" is not.
        if (end != w.c_str() + w.size())
            return std::nullopt;
        return value;
    }
};

using Kind = DriveStep::Kind;

const std::map<std::string, Kind>& commands()
{
    static const std::map<std::string, Kind> names {{"tap", Kind::Tap}, {"long-press", Kind::LongPress},
        {"drag", Kind::Drag}, {"type", Kind::Type}, {"wait", Kind::Wait}, {"wait-for", Kind::WaitFor},
        {"expect", Kind::Expect}, {"expect-no", Kind::ExpectNo}, {"shot", Kind::Shot},
        {"background", Kind::Background}, {"foreground", Kind::Foreground},
        {"address-book-changed", Kind::AddressBookChanged}, {"push", Kind::Push}};
    return names;
}

// Fills the step from the words after its command; an error text when they do not fit.
std::string readArguments(Reader& in, DriveStep& step)
{
    // Reads up to most numbers and then requires the end of the line. With 4 and 5, four or five
    // numbers pass, three are too few, and a sixth is left over and fails.
    auto numbers = [&](std::size_t least, std::size_t most) -> bool {
        while (!in.atEnd() && step.numbers.size() < most) {
            auto n = in.number();
            if (!n)
                return false;
            step.numbers.push_back(*n);
        }
        return step.numbers.size() >= least && in.atEnd();
    };
    switch (step.kind) {
    case Kind::Tap:
    case Kind::LongPress:
        // The blanks go first so that front() can see the quote, which tells a text from a pair of
        // coordinates. An empty quoted text is accepted, since only its presence is tested.
        if (in.skipBlanks(), !in.rest.empty() && in.rest.front() == '"') {
            step.text = in.quoted();
            return step.text && in.atEnd() ? "" : "expects X Y or a quoted text";
        }
        return numbers(2, 2) ? "" : "expects X Y or a quoted text";
    case Kind::Drag:
        return numbers(4, 5) ? "" : "expects X1 Y1 X2 Y2 [SECONDS]";
    case Kind::Type:
    case Kind::Expect:
    case Kind::ExpectNo:
        step.text = in.quoted();
        return step.text && in.atEnd() ? "" : "expects a quoted text";
    case Kind::WaitFor:
        step.text = in.quoted();
        // The text has to be read before the number; without a text, numbers() is not called at
        // all.
        return step.text && numbers(0, 1) ? "" : "expects a quoted text and [SECONDS]";
    case Kind::Wait:
        // numbers(1, 1) comes first because it guarantees that numbers[0] exists.
        return numbers(1, 1) && step.numbers[0] >= 0 ? "" : "expects SECONDS";
    case Kind::Shot: {
        const std::string file = in.word();
        step.text = file;
        return !file.empty() && in.atEnd() ? "" : "expects FILE.png";
    }
    case Kind::Push: {
        in.skipBlanks();
        // The payload is the whole rest of the line, blanks included, so the JSON has to stay on
        // one line.
        auto payload = fnd::json::parse(std::string(in.rest));
        if (!payload)
            return "expects a JSON payload";
        step.payload = std::move(*payload);
        return "";
    }
    case Kind::Background:
    case Kind::Foreground:
    case Kind::AddressBookChanged:
        return in.atEnd() ? "" : "takes no arguments";
    }
    return "not understood";
}

} // namespace

DriveParse parseDriveScript(const std::string& script)
{
    DriveParse parse;
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in an error is the one an editor shows.
        ++number;
        // getline leaves the '\r' of a Windows line end in place; "wait 2" would then end in a
        // word that is not a number.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Reader in {line};
        // atEnd() has already skipped the blanks, so an indented # starts a comment as well. After
        // a command, # is read as part of the arguments.
        if (in.atEnd() || in.rest.front() == '#')
            continue;
        const std::string command = in.word();
        const auto known = commands().find(command);
        if (known == commands().end()) {
            parse.error = "line " + std::to_string(number) + ": unknown step \"" + command + "\"";
            return parse;
        }
        DriveStep step;
        step.kind = known->second;
        step.line = number;
        step.source = line;
        if (const std::string error = readArguments(in, step); !error.empty()) {
            parse.error = "line " + std::to_string(number) + ": " + command + " " + error;
            return parse;
        }
        parse.steps.push_back(std::move(step));
    }
    return parse;
}
