// The program's settings: every environment variable the program reads is listed in one table
// with what it may hold, is read through the functions below, and is checked once at start-up.
//
// A value the start-up cannot read ends it with one line "!! NAME: <what is wrong>" and status 2,
// and so does a name beginning "CV_" that is none of the settings (a misspelt one, mostly).
// An unset variable takes its default. A switch is on for "1" and off for "0"; an empty value
// turns on the switches that count any value (the trace switches, mostly) and is the default of
// the others. A variable naming an optional output (a log file, a folder of replacement textures) is
// off for "0" as well; other empty values are the default. The readers below are called at every use, from
// any thread (tests change values while threads run); they never end the process and fall back to the default
// for a value the start-up would have refused.
#pragma once

#include <string>
#include <vector>

// A switch: off for "0" and on for any other text; unset, its default; empty, on for the switches
// that count any value and its default for the others. The default of a switch of the table is the
// table's; `fallback` is the default of a name the table does not hold.
bool setting_on(const char* name, bool fallback = false);
// The same switch, asked for in every frame (a trace switch of each shot's flight step): the table
// is read for it once, the environment at every ask.
class SettingSwitch {
public:
    explicit SettingSwitch(const char* name, bool fallback = false);
    bool on() const;

private:
    const char* name_;
    bool by_default_ = false;  // unset
    bool empty_on_ = false;    // empty
};
// A whole number: `fallback` when unset or empty, and for a text that does not read whole.
long setting_number(const char* name, long fallback);
// A text: `fallback` when unset or empty.
const char* setting_text(const char* name, const char* fallback);
// The path of an optional output or input: null when unset, empty or "0".
const char* setting_path(const char* name);

// What is wrong with `value` as the value of setting `name`, empty when it reads (or when the
// name is not one of the program's settings).
std::string setting_value_error(const char* name, const char* value);
// A row of the settings table, in words: the name, what its value may be, what holds when it is
// unset, and what it does.
struct SettingDoc {
    std::string name, values, fallback, what;
};
std::vector<SettingDoc> setting_docs();

// The first name of the environment that begins "CV_" and is not a setting, as "NAME: not a
// setting of this program (did you mean ...?)"; else the first setting that does not read, as
// "NAME: <what is wrong>"; empty when every one reads.
std::string settings_error();
// Ends the start-up with "!! " and that line, status 2, when there is one.
void check_settings();
