/*
 * Finds the first rule in kEnumStringRules whose capability matches and whose inclusive range
 * holds the value, and formats its text into the caller's buffer. When no rule matches, it writes
 * "Undefined String" instead.
 */
#include "enumstrings.h"

#include "enumstringtable.h"

#include <cstdio>

namespace {
const char kUndefined[] = "Undefined String";
}

char* GetEnumString(unsigned long capId, unsigned long value, char* buffer) {
    if (!buffer)
        return buffer;
    for (std::size_t i = 0; i < kEnumStringRuleCount; ++i) {
        const EnumStringRule& rule = kEnumStringRules[i];
        if (rule.capId != capId || value < rule.first || value > rule.last)
            continue;
        switch (rule.kind) {
        case EnumStringRule::Text:
            std::snprintf(buffer, kEnumStringBufferSize, "%s", rule.text);
            break;
        case EnumStringRule::Unsigned:
            std::snprintf(buffer, kEnumStringBufferSize, rule.text, value);
            break;
        case EnumStringRule::Signed:
            // Signed rules print the value minus the rule's offset; for example, Picture Control
            // 203 with offset 200 prints "Custom Picture Control 3".
            std::snprintf(buffer, kEnumStringBufferSize, rule.text, long(value) - rule.offset);
            break;
        }
        return buffer;
    }
    std::snprintf(buffer, kEnumStringBufferSize, "%s", kUndefined);
    return buffer;
}
