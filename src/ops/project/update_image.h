// "project.update_image": copies an image file in as the project's picture,
// or clears the picture.
#pragma once

#include <string_view>

#include "ops/operation.h"

namespace vostrel::ops::project_settings {

// Sources larger than this many bytes are refused.
inline constexpr std::uint64_t kMaxImageBytes = 5242880;

class ProjectUpdateImageOp final : public Operation {
 public:
  std::string_view name() const override { return "project.update_image"; }
  runner::SideEffectClass side_effect_class() const override { return runner::SideEffectClass::Mutating; }
  nlohmann::json input_schema() const override;
  nlohmann::json output_schema() const override { return any_value_schema(); }
  // Set: checks the extension, the size (metadata first, then the bytes
  // read) and that the bytes read begin as the extension's format does
  // (fs::project_image::require_format), writes
  // "<root>/assets/project-image.<ext>", saves project.json,
  // and only then deletes the previous image file when its path differs.
  // Clear: saves project.json without an image, then deletes the previous
  // file. The previous file is read and deleted only when the stored value
  // is exactly "assets/project-image.<ext>" (fs::project_image::is_own_image)
  // and names a regular file inside the project; any other value is just
  // replaced or cleared. Output {image}. The undo record keeps the previous
  // bytes.
  Result<nlohmann::json> execute(const context::OperationContext& ctx, nlohmann::json input,
                                 AuditWriter& audit) const override;
  // One "update" change of project.json, after "set image" or "clear
  // image"; nothing else is checked.
  Result<preview::OperationPreview> preview(const context::OperationContext& ctx,
                                            nlohmann::json input) const override;
  // Deletes the file the change wrote, writes the previous bytes back and
  // restores the field. Both file paths must be the project's own image
  // file, else the FS error "not the project image" naming the path; every
  // path is checked before anything changes.
  Status undo(const context::OperationContext& ctx, std::string_view undo_data) const override;
};

}  // namespace vostrel::ops::project_settings
