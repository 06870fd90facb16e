// SPDX-License-Identifier: Apache-2.0
// Counting a JSON document's nesting with nlohmann's SAX parser, which keeps its own state in a
// vector, not on the call stack.
#include "report/Report_Nesting.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Counts open objects and arrays; stops the parse at the first one past the limit.
struct Depth_Counter : nlohmann::json_sax<Json> {
  int max_depth;
  int depth = 0;
  bool too_deep = false;

  explicit Depth_Counter(int max) : max_depth(max) {}

  bool Open() {
    too_deep = ++depth > max_depth;
    return !too_deep;
  }
  bool Close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(number_integer_t /*value*/) override { return true; }
  bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
  bool string(string_t& /*value*/) override { return true; }
  bool binary(binary_t& /*value*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override { return Open(); }
  bool key(string_t& /*value*/) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t /*elements*/) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }
};

}  // namespace

bool Nests_Deeper_Than(const std::string& text, int max_depth) {
  Depth_Counter counter(max_depth);
  (void)Json::sax_parse(text, &counter);
  return counter.too_deep;
}

std::string Nesting_Refusal(int max_depth) {
  return "nested deeper than " + std::to_string(max_depth) + " levels";
}
