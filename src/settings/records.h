// The record descriptions of the settings types: what the settings reader
// decodes with and what the schema bundle publishes.
#pragma once

#include "json/record.h"

namespace vostrel::settings {

const json::Record& app_settings_record();
const json::Record& identity_record();
const json::Enumeration& avatar_tone_enum();
const json::Record& startup_settings_record();
const json::Record& tray_settings_record();
const json::Enumeration& close_action_enum();
const json::Enumeration& language_enum();
const json::Record& notification_settings_record();
const json::Record& quiet_hours_settings_record();
const json::Record& notification_categories_record();

}  // namespace vostrel::settings
