/*
 * Builds a synthetic project tree for the benchmarks from one seeded random stream.
 * generate_project draws the tasks in order T-00001 upward: make_task builds each task's metadata
 * and task_body its Markdown body, and the task writer serializes it under tasks/. Then make_doc
 * draws the documents, each written under docs/<area>/<slug>-<n>.md. Every helper shares the one
 * Random passed by reference, so the order of draws is part of the output: moving a call or adding
 * a draw changes every file after it for the same seed. Links, parents and dependencies only name
 * lower-numbered tasks, which are already written by then.
 */
#include "support/generate_project.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "parser/id.h"
#include "parser/task.h"
#include "parser/task_writer.h"
#include "timestamp/timestamp.h"
#include "uuid/uuid.h"

namespace vostrel::bench {

namespace {

namespace fs = std::filesystem;
using parser::task::TaskPriority;

// Vocabulary for titles, sentences and checklist text. Every word starts with a lowercase ASCII
// letter, which the capitalising arithmetic in sentence, make_task and make_doc depends on.
constexpr std::string_view kWords[] = {
    "account",    "add",      "align",     "api",      "audit",    "backend", "banner",      "batch",
    "billing",    "branch",   "browser",   "bug",      "build",    "cache",   "calendar",    "card",
    "cart",       "check",    "checkout",  "cleanup",  "client",   "column",  "comment",     "config",
    "crash",      "customer", "dashboard", "data",     "deploy",   "design",  "detail",      "dialog",
    "docs",       "draft",    "email",     "endpoint", "error",    "event",   "export",      "feature",
    "feed",       "field",    "filter",    "fix",      "flow",     "form",    "gateway",     "graph",
    "header",     "history",  "icon",      "import",   "index",    "invoice", "issue",       "job",
    "label",      "layout",   "legacy",    "limit",    "list",     "load",    "log",         "login",
    "menu",       "message",  "metric",    "migrate",  "mobile",   "model",   "module",      "notify",
    "onboarding", "order",    "page",      "panel",    "password", "payment", "performance", "permission",
    "pipeline",   "plan",     "profile",   "query",    "queue",    "rate",    "release",     "report",
    "request",    "retry",    "review",    "role",     "route",    "schema",  "search",      "server",
    "session",    "settings", "signup",    "slow",     "sort",     "status",  "storage",     "sync",
    "table",      "team",     "test",      "theme",    "timeout",  "token",   "update",      "upload",
    "user",       "validate", "view",      "webhook",  "widget",   "workflow"};

// Tags are drawn with repetition, so one task can list the same tag twice.
constexpr std::string_view kTags[] = {
    "frontend", "backend",  "api",         "ui",     "ux",        "bug",     "feature",       "infra",
    "ci",       "security", "performance", "docs",   "mobile",    "billing", "search",        "auth",
    "data",     "ops",      "tech-debt",   "design", "analytics", "i18n",    "accessibility", "testing"};

// Assignee names, also drawn with repetition.
constexpr std::string_view kPeople[] = {"ann", "bob",  "carla", "dev", "eli", "fatima",
                                        "gus", "hana", "ivan",  "jun", "kim", "lea"};

// Status names; completed_at is set only when the resulting TaskStatus reports is_done().
constexpr std::string_view kStatuses[] = {"todo", "in-progress", "blocked", "review", "done"};

// Sub-folders of docs/ that documents are spread over.
constexpr std::string_view kDocAreas[] = {"guides", "architecture", "runbooks",  "meetings",
                                          "specs",  "onboarding",   "decisions", "notes"};

// Thin wrapper over a 64-bit Mersenne Twister. Every draw advances the single engine, so results
// depend on the exact sequence of calls.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Uniform in [0, n-1]. Every caller here passes n of at least 1, with guards such as n > 1
  // before below(n - 1).
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  template <class Array>
  std::string_view pick(const Array& values) {
    // Returns a view into the static array, so it stays valid after the Random is gone.
    return values[below(std::size(values))];
  }
  std::uint64_t bits() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

// Joins between min and max words inclusive with single spaces and no trailing space. For min 3
// and max 8 it draws below(6), giving 3 to 8 words.
std::string words(Random& rng, std::size_t min, std::size_t max) {
  std::string out;
  std::size_t n = min + rng.below(max - min + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += rng.pick(kWords);
  }
  return out;
}

std::string sentence(Random& rng) {
  std::string s = words(rng, 6, 16);
  // Uppercases the first letter by shifting it from the 'a'..'z' range to 'A'..'Z'.
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s + ".";
}

// Zero-pads to five digits: 42 gives "T-00042". Numbers above 99999 simply print wider.
std::string task_id(std::size_t n) { return fmt::format("T-{:05}", n); }

// Lays out a version 7 UUID by hand from the given milliseconds, taking the random bits from rng
// so the output stays reproducible.
uuid::Uuid random_uuid_v7(Random& rng, std::int64_t millis) {
  uuid::Uuid id;
  // The milliseconds fill the top 48 bits and the version nibble 7 follows, then 12 random bits.
  std::uint64_t hi = (static_cast<std::uint64_t>(millis) << 16) | (0x7000 | (rng.bits() & 0x0FFF));
  // The top two bits of the low half are forced to binary 10, the variant; the other 62 bits are
  // random.
  std::uint64_t lo = (rng.bits() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  for (int i = 0; i < 8; ++i) {
    // Big-endian: byte 0 is the most significant byte of hi, and byte 8 that of lo.
    id.bytes[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
    id.bytes[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  }
  return id;
}

// Binary mode avoids newline translation, so the bytes on disk are exactly the serialized text.
// The stream state is tested after the insertion, so a failed open and a failed write both throw.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Writes 1 to 4 paragraphs of 2 to 5 sentences each. A paragraph ends with a wiki link to an
// earlier task in 30% of cases. In 40% of cases an acceptance list of 2 to 4 items of 4 to 9 words
// follows.
std::string task_body(Random& rng, std::size_t n) {
  std::string body = "\n## Context\n\n";
  std::size_t paragraphs = 1 + rng.below(4);
  for (std::size_t p = 0; p < paragraphs; ++p) {
    std::size_t sentences = 2 + rng.below(4);
    for (std::size_t s = 0; s < sentences; ++s) body += sentence(rng) + ' ';
    // Task 1 has no earlier task to link to, hence the n > 1 guard.
    if (n > 1 && rng.chance(0.3)) body += "Related to [[" + task_id(1 + rng.below(n - 1)) + "]].";
    body += "\n\n";
  }
  if (rng.chance(0.4)) {
    body += "## Acceptance\n\n";
    for (std::size_t i = 0, k = 2 + rng.below(3); i < k; ++i) body += "- " + words(rng, 4, 9) + "\n";
  }
  return body;
}

// Draws every field in a fixed order. All later times are offsets from created, so they never fall
// before it.
parser::task::TaskFile make_task(Random& rng, std::size_t n) {
  using namespace std::chrono;
  // created is this fixed epoch second count plus 0 to 7199 whole hours.
  const auto base = timestamp::Timestamp(seconds(1'704'067'200));  // 2024-01-01
  const auto created = base + hours(static_cast<int>(rng.below(24 * 300)));
  std::string title = words(rng, 3, 8);
  title[0] = static_cast<char>(title[0] - 'a' + 'A');
  std::optional<std::string> description;
  if (rng.chance(0.5)) description = sentence(rng);
  parser::task::TaskStatus status{std::string(rng.pick(kStatuses))};
  // Converts an underlying number 0 to 3 into TaskPriority.
  const auto priority = static_cast<TaskPriority>(rng.below(4));
  std::optional<std::uint32_t> story_points;
  if (rng.chance(0.6)) story_points = static_cast<std::uint32_t>(1 + rng.below(13));
  std::optional<parser::id::EntityId> parent_id;
  // Only tasks after T-00020 may get a parent, in 10% of cases. The parse result is dereferenced
  // directly, so task_id must keep producing text that EntityId::parse accepts.
  if (n > 20 && rng.chance(0.1)) parent_id = *parser::id::EntityId::parse(task_id(1 + rng.below(n - 1)));
  std::optional<timestamp::Date> due;
  // The due date lies 7 to 66 days after creation, truncated to a calendar day.
  if (rng.chance(0.4)) due = year_month_day(floor<days>(created + days(static_cast<int>(7 + rng.below(60)))));
  std::optional<timestamp::Date> start_date;
  if (rng.chance(0.2)) start_date = year_month_day(floor<days>(created));
  std::optional<timestamp::Timestamp> completed_at;
  // Completion comes 1 to 500 hours after creation, and only for a done status.
  if (status.is_done()) completed_at = floor<seconds>(created + hours(static_cast<int>(1 + rng.below(500))));
  std::vector<std::string> tags;
  for (std::size_t i = 0, k = rng.below(5); i < k; ++i) tags.emplace_back(rng.pick(kTags));
  std::vector<std::string> assignees;
  for (std::size_t i = 0, k = rng.below(3); i < k; ++i) assignees.emplace_back(rng.pick(kPeople));
  std::vector<std::string> depends_on;
  if (n > 1) {
    // In 30% of cases a task gets one or two dependencies on earlier tasks; the same id may be
    // drawn twice.
    for (std::size_t i = 0, k = rng.chance(0.3) ? 1 + rng.below(2) : 0; i < k; ++i) {
      depends_on.push_back(task_id(1 + rng.below(n - 1)));
    }
  }
  // Checklist ids of one task all share this timestamp part and differ only in their random bits.
  const auto millis = duration_cast<milliseconds>(created.time_since_epoch()).count();
  std::vector<parser::task::ChecklistItem> checklist;
  for (std::size_t i = 0, k = rng.chance(0.5) ? 1 + rng.below(5) : 0; i < k; ++i) {
    const bool done = rng.chance(0.5);
    std::optional<timestamp::Timestamp> item_done_at;
    // Checked items are completed two hours after the task's creation.
    if (done) item_done_at = floor<seconds>(created + hours(2));
    checklist.push_back(parser::task::ChecklistItem{.id = random_uuid_v7(rng, millis),
                                                    .text = words(rng, 2, 6),
                                                    .done = done,
                                                    .completed_at = item_done_at});
  }
  std::optional<std::string> sprint;
  // Sprints run from SP-001 to SP-012, and epics below from EPIC-001 to EPIC-008.
  if (rng.chance(0.5)) sprint = fmt::format("SP-{:03}", 1 + rng.below(12));
  std::optional<std::string> epic;
  if (rng.chance(0.5)) epic = fmt::format("EPIC-{:03}", 1 + rng.below(8));
  parser::task::Extra extra;
  // In 10% of cases an unknown front matter key lands in extra, to exercise its round trip.
  if (rng.chance(0.1)) extra["estimate_hours"] = static_cast<int>(1 + rng.below(40));
  parser::task::TaskMetadata metadata(*parser::id::EntityId::parse(task_id(n)), std::move(title));
  metadata.description = std::move(description);
  metadata.status = std::move(status);
  metadata.priority = priority;
  metadata.story_points = story_points;
  metadata.parent_id = std::move(parent_id);
  metadata.due = due;
  metadata.start_date = start_date;
  metadata.completed_at = completed_at;
  metadata.tags = std::move(tags);
  metadata.assignees = std::move(assignees);
  metadata.depends_on = std::move(depends_on);
  metadata.checklist = std::move(checklist);
  metadata.sprint = std::move(sprint);
  metadata.epic = std::move(epic);
  metadata.created_at = floor<seconds>(created);
  // updated_at lies 0 to 199 hours after created_at, so it is never earlier.
  metadata.updated_at = floor<seconds>(created + hours(static_cast<int>(rng.below(200))));
  metadata.extra = std::move(extra);
  // The body is drawn last, after every metadata draw.
  return parser::task::TaskFile{.metadata = std::move(metadata), .body = task_body(rng, n)};
}

// Returns the document text and hands the title back through the out-parameter for the slug. In
// 30% of cases front matter repeats the title, quoted by yaml_scalar. Then a heading and 2 to 6
// sections follow, each with 1 to 3 paragraphs of 3 to 7 sentences.
std::string make_doc(Random& rng, std::string& title) {
  title = words(rng, 2, 5);
  title[0] = static_cast<char>(title[0] - 'a' + 'A');
  std::string text;
  if (rng.chance(0.3)) text += "---\ntitle: " + parser::task::yaml_scalar(title) + "\n---\n";
  text += "# " + title + "\n\n";
  for (std::size_t s = 0, k = 2 + rng.below(5); s < k; ++s) {
    text += "## " + words(rng, 1, 4) + "\n\n";
    for (std::size_t p = 0, q = 1 + rng.below(3); p < q; ++p) {
      for (std::size_t i = 0, r = 3 + rng.below(5); i < r; ++i) text += sentence(rng) + ' ';
      text += "\n\n";
    }
  }
  return text;
}

}  // namespace

// Writes all tasks before all documents. A count of 0 in shape writes none of that kind but still
// creates its folder.
GeneratedProject generate_project(const fs::path& root, const ProjectShape& shape) {
  Random rng(shape.seed);
  GeneratedProject project{.root = root, .task_files = {}, .doc_files = {}};
  fs::create_directories(root / "tasks");
  fs::create_directories(root / "docs");
  for (std::size_t n = 1; n <= shape.tasks; ++n) {
    const fs::path path = root / "tasks" / (task_id(n) + ".md");
    parser::task::TaskFile task = make_task(rng, n);
    // The override comes after make_task, so it costs no draws and leaves the stream unchanged.
    // With focus_every 100, T-00100, T-00200 and so on are marked.
    if (shape.focus_every != 0 && n % shape.focus_every == 0) {
      task.metadata.epic = "Focus";
      task.metadata.sprint = "Focus";
    }
    write(path, parser::task::serialize_taskfile(task));
    project.task_files.push_back(path);
  }
  for (std::size_t n = 1; n <= shape.docs; ++n) {
    std::string title;
    // The slug lowercases the title and turns spaces into hyphens. Appending n keeps equal titles
    // apart: "Cache login" as document 7 becomes "cache-login-7.md".
    std::string text = make_doc(rng, title);
    std::string slug;
    for (char c : title)
      slug += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The area is drawn after the document's text, so it consumes the stream after make_doc.
    const fs::path path = root / "docs" / std::string(rng.pick(kDocAreas)) / fmt::format("{}-{}.md", slug, n);
    write(path, text);
    project.doc_files.push_back(path);
  }
  return project;
}

}  // namespace vostrel::bench
