// Task, epic, sprint, milestone and document files: any text either reads or
// fails with an error, and what reads is written back to bytes that read
// again and write the same bytes (a file that cannot be read back after a
// save is a lost file).
#include <filesystem>

#include "../fuzz_check.h"
#include "parser/doc.h"
#include "parser/epic.h"
#include "parser/milestone.h"
#include "parser/reader.h"
#include "parser/sprint.h"
#include "parser/task_writer.h"

namespace {

using vostrel::fuzz::check;

template <class Parse, class Serialize>
void round_trip(std::string_view text, Parse parse, Serialize serialize) {
  static const std::filesystem::path path("fuzz.md");
  auto first = parse(text, path);
  if (!first) return;
  const std::string written = serialize(*first);
  auto second = parse(written, path);
  check(second.has_value(), "a written file reads back");
  check(serialize(*second) == written, "writing what was read back gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace parser = vostrel::parser;
  const std::string_view text = vostrel::fuzz::as_text(data, size);
  round_trip(text, parser::parse_str, parser::task::serialize_taskfile);
  round_trip(text, parser::parse_epic_str, parser::epic::serialize_epicfile);
  round_trip(text, parser::parse_sprint_str, parser::sprint::serialize_sprintfile);
  round_trip(text, parser::parse_milestone_str, parser::milestone::serialize_milestonefile);
  (void)parser::doc::parse_doc_str(text, "fuzz.md");
  return 0;
}
