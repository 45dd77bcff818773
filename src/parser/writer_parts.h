// Line writers shared by the task, epic, sprint and milestone writers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "parser/task.h"

namespace vostrel::parser::writer {

// "description: ..." and LF: a literal block when the text holds an LF and
// every character can stand in one, else the scalar form.
void append_description(std::string& out, std::string_view text);

// "{key}: {yaml_scalar(value)}" and LF.
void append_scalar_line(std::string& out, std::string_view key, std::string_view value);

// Every `extra` entry in key order, except keys the entity writes itself
// (`own_keys`): an entry with such a key would turn the file unreadable.
void append_extra(std::string& out, const task::Extra& extra,
                  std::initializer_list<std::string_view> own_keys);

}  // namespace vostrel::parser::writer
