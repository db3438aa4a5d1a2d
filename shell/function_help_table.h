#pragma once
// The table of the function and operator help.
#include <span>
#include <string>

// The function and operator help: keywords (the built-in functions and four topics), each with
// its signature and its description, in the order the list shows them. Texts are code page 932;
// descriptions lay themselves out with CR LF line breaks and TAB characters.
struct HelpEntry {
    const std::string& (*keyword)();
    const std::string& (*signature)();
    const std::string& (*description)();
};

std::span<const HelpEntry> helpTable();
