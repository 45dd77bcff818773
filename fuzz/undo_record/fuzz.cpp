// Undo bytes read from the audit log: any bytes are a record or an error, and
// a record read is written and read back to the same record.
#include "../fuzz_check.h"
#include "ops/undo_records.h"

namespace {

template <class R>
void round_trip(std::string_view bytes) {
  auto record = vostrel::ops::read_undo<R>(bytes);
  if (!record) return;
  auto again = vostrel::ops::read_undo<R>(vostrel::ops::write_undo(*record));
  vostrel::fuzz::check(again.has_value(), "written undo bytes read back");
  vostrel::fuzz::check(*again == *record, "written undo bytes read back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = vostrel::fuzz::as_text(data, size);
  round_trip<vostrel::ops::UndoCreate>(bytes);
  round_trip<vostrel::ops::UndoUpdate>(bytes);
  round_trip<vostrel::ops::UndoDelete>(bytes);
  return 0;
}
