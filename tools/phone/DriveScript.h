#pragma once

// The drive scripts' step language, one step a line:
//   tap X Y | tap "TEXT"            long-press X Y | long-press "TEXT"      drag X1 Y1 X2 Y2 [SECONDS]
//   type "TEXT"                     wait SECONDS                            wait-for "TEXT" [SECONDS]
//   expect "TEXT"                   expect-no "TEXT"                        shot FILE.png
//   background | foreground         address-book-changed                   push PAYLOAD-JSON
//   # a comment (and blank lines)
// A quoted text may hold \" and \\, and \n (typed, it presses return). Points are in screen points
// (320 by 480). A tap, long press or drag waits for a page's slide to end (the stack holds the touches
// meanwhile).

#include "foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

struct DriveStep {
    enum class Kind {
        Tap,
        LongPress,
        Drag,
        Type,
        Wait,
        WaitFor,
        Expect,
        ExpectNo,
        Shot,
        Background,
        Foreground,
        AddressBookChanged,
        Push,
    };
    Kind kind {Kind::Wait};
    int line {0};
    std::string source; // the line as written
    std::optional<std::string> text; // a quoted text (tap, long-press, type, wait-for, expect, expect-no) or the file
    std::vector<double> numbers; // points and seconds
    fnd::Value payload; // push
};

struct DriveParse {
    std::vector<DriveStep> steps;
    std::string error; // "line 3: ..." when a line is not understood
};

DriveParse parseDriveScript(const std::string& script);
