/*
 * Converts backup records to and from JSON: a server entry with its credentials between the two
 * halves of ExportedServer, the settings document, and a conflict choice.
 */
#include "inventory/full_backup_records.hpp"

namespace k5 {

Json to_json(const UnencryptedServerExport& s) {
    Json j = Json::object();
    s.server.write_leading(j);
    // password and privateKey are passed through or_null, while keyPassphrase is written after the
    // trailing keys and only when present.
    j["password"] = or_null(view_of(s.password));
    j["privateKey"] = or_null(view_of(s.private_key));
    s.server.write_trailing(j);
    if (s.key_passphrase) j["keyPassphrase"] = s.key_passphrase->view();
    return j;
}

UnencryptedServerExport JsonDecode<UnencryptedServerExport>::decode(const Json& v) {
    // The 14 fixed keys are the 8 leading ones, password and privateKey, the 3 trailing timestamps
    // and folder, and keyPassphrase. The login settings, marks and server kind add their own
    // counts.
    RecordReader r(v, "UnencryptedServerExport", 14 + kLoginSettingKeys + kMarkKeys + kServerKindKeys);
    UnencryptedServerExport s;
    s.server.read_leading(r);
    s.password = r.optional<SecretText>("password");
    s.private_key = r.optional<SecretText>("privateKey");
    s.server.read_trailing(r);
    s.key_passphrase = r.optional<SecretText>("keyPassphrase");
    return s;
}

AppSettingsExport JsonDecode<AppSettingsExport>::decode(const Json& v) {
    // Exactly the four keys settings_document writes. theme, editor and externalEditor are kept as
    // raw JSON.
    RecordReader r(v, "AppSettingsExport", 4);
    AppSettingsExport s;
    s.theme = r.required<Json>("theme");
    s.editor = r.required<Json>("editor");
    s.external_editor = r.required<Json>("externalEditor");
    s.folders = r.required<std::vector<Json>>("folders");
    return s;
}

ConflictChoice JsonDecode<ConflictChoice>::decode(const Json& v) {
    static const std::map<std::string, ConflictChoice> kChoices = {
        {"skip", ConflictChoice::Skip}, {"replace", ConflictChoice::Replace}, {"keepBoth", ConflictChoice::KeepBoth}};
    // A non-string, or a string outside the three names, falls through to throw_invalid_type.
    if (v.is_string())
        if (auto it = kChoices.find(v.get<std::string>()); it != kChoices.end()) return it->second;
    throw_invalid_type(v, "one of \"skip\", \"replace\", \"keepBoth\"");
}

}  // namespace k5
