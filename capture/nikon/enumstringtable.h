// The value-name rules behind GetEnumString, kept as data.
#ifndef KL_CAPTURE_NIKON_ENUMSTRINGTABLE_H
#define KL_CAPTURE_NIKON_ENUMSTRINGTABLE_H

#include <cstddef>

struct EnumStringRule {
    enum Kind {
        Text,     // text is copied as it is (it may hold a '%')
        Unsigned, // text is a format taking the value as unsigned long
        Signed    // text is a format taking (value - offset) as long
    };
    unsigned long capId;
    unsigned long first; // value range the rule covers, both ends included
    unsigned long last;
    Kind kind;
    const char* text;
    long offset;
};

// Rules in the order they are tried; the first whose capability and range
// match gives the text.
extern const EnumStringRule kEnumStringRules[];
extern const std::size_t kEnumStringRuleCount;

#endif // KL_CAPTURE_NIKON_ENUMSTRINGTABLE_H
