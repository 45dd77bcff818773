// Small operations for exercising the framework without a real project.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "ops/audit.h"
#include "ops/context.h"
#include "ops/operation.h"
#include "ops/params_hash.h"

namespace vostrel::ops::testing {

// A read-only operation whose output is {"calls": n, "input": input}; `calls`
// counts executions across all values sharing `counter`.
class FakeReadOp : public ReadOnlyOperation {
 public:
  // The name is kept as a string_view, so the text it points to must outlive the operation. The
  // counter is optional, and several fakes may share one.
  explicit FakeReadOp(std::string_view name, std::atomic<int>* counter = nullptr)
      : name_(name), counter_(counter) {}
  std::string_view name() const override { return name_; }
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  Result<nlohmann::json> execute(const context::OperationContext&, nlohmann::json input,
                                 AuditWriter& audit) const override {
    // The pre-increment on the shared atomic returns the new value, so the first run reports 1.
    // Without a counter every run reports 0.
    int calls = counter_ ? ++*counter_ : 0;
    // Only an object input with a true "record" key writes an entry. The is_object check matters
    // because nlohmann's value() throws on non-objects, and a missing key falls back to false.
    if (input.is_object() && input.value("record", false)) {
      auto status = audit.record(
          audit::AuditEntry::make(std::string(name_), actor::Actor::cli(), "h", {}, std::nullopt));
      // A failed audit write becomes the operation's own failure, so no output is returned.
      if (!status) return fail(status.error());
    }
    return nlohmann::json{{"calls", calls}, {"input", input}};
  }

 private:
  std::string_view name_;
  std::atomic<int>* counter_;
};

// How the fake mutating operation behaves.
enum class MutatingMode { RecordOnce, RecordTwice, RecordNone, FailAfterRecord };

// A mutating operation that records per `mode` (entry built from the context's
// actor, the input's hash, files ["/p/tasks/T-1.md"] and undo bytes "u").
// Its preview lists one update of "/p/x.md".
class FakeMutatingOp : public Operation {
 public:
  // The counter behaves as in FakeReadOp. The mode fixes how many audit entries a run writes and
  // whether it then fails.
  FakeMutatingOp(std::string_view name, MutatingMode mode, std::atomic<int>* counter = nullptr)
      : name_(name), mode_(mode), counter_(counter) {}
  std::string_view name() const override { return name_; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override { return {{"title", "FakeInput"}}; }
  nlohmann::json output_schema() const override { return any_value_schema(); }
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override {
    int calls = counter_ ? ++*counter_ : 0;
    // The lambda builds a fresh entry for each call, so RecordTwice writes two separate entries
    // with the same content. The params hash comes from the input as given.
    auto entry = [&] {
      return audit::AuditEntry::make(std::string(name_), ctx.actor, audit::params_hash(input),
                                     {"/p/tasks/T-1.md"}, std::string("u"));
    };
    switch (mode_) {
      case MutatingMode::RecordNone:
        break;
      case MutatingMode::RecordOnce:
        if (auto s = audit.record(entry()); !s) return fail(s.error());
        break;
      case MutatingMode::RecordTwice:
        if (auto s = audit.record(entry()); !s) return fail(s.error());
        if (auto s = audit.record(entry()); !s) return fail(s.error());
        break;
      // This mode writes one entry and then fails. Tests can check what becomes of an entry
      // recorded by an operation whose execute returned an error.
      case MutatingMode::FailAfterRecord:
        if (auto s = audit.record(entry()); !s) return fail(s.error());
        return fail(VostrelError::internal("boom"));
    }
    // The echoed input sits under "a" next to the fixed "b": 1, so tests can tell it apart from
    // the output's own keys.
    return nlohmann::json{{"calls", calls}, {"b", 1}, {"a", input}};
  }
  Result<preview::OperationPreview> preview(const context::OperationContext&,
                                            nlohmann::json input) const override {
    // A true "fail" key in an object input makes preview fail while execute stays unaffected. This
    // lets preview errors be tested on their own.
    if (input.is_object() && input.value("fail", false)) {
      return fail(VostrelError::internal("preview refused"));
    }
    return preview::OperationPreview{{{"/p/x.md", preview::PreviewKind::Update, "old", "new"}}};
  }
  // Undo is always refused, whatever the record bytes are.
  Status undo(const context::OperationContext&, std::string_view) const override { return no_undo(); }

 private:
  std::string_view name_;
  MutatingMode mode_;
  std::atomic<int>* counter_;
};

}  // namespace vostrel::ops::testing
