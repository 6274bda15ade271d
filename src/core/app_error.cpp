/*
 * Turns an error kind into its name and its message prefix, builds an AppError's display form once
 * from prefix plus detail, and forms its debug text from the kind name around the detail's own
 * debug form. failure_text maps any caught failure to the text the page is answered with.
 */
#include "core/app_error.hpp"

#include <cstdio>

#include "core/os_error.hpp"

namespace k5 {

// A value outside the ten enumerators falls out of the switch and is named "Unknown".
const char* kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Database:
            return "Database";
        case ErrorKind::Migration:
            return "Migration";
        case ErrorKind::SSH:
            return "SSH";
        case ErrorKind::Ftp:
            return "Ftp";
        case ErrorKind::Encryption:
            return "Encryption";
        case ErrorKind::Authentication:
            return "Authentication";
        case ErrorKind::NotFound:
            return "NotFound";
        case ErrorKind::InvalidInput:
            return "InvalidInput";
        case ErrorKind::Validation:
            return "Validation";
        case ErrorKind::Io:
            return "Io";
    }
    return "Unknown";
}

// Mostly the kind name in words, though Ftp shows as "FTP error: " and NotFound as "Not found: ";
// an unknown value gets no prefix.
const char* kind_prefix(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Database:
            return "Database error: ";
        case ErrorKind::Migration:
            return "Migration error: ";
        case ErrorKind::SSH:
            return "SSH error: ";
        case ErrorKind::Ftp:
            return "FTP error: ";
        case ErrorKind::Encryption:
            return "Encryption error: ";
        case ErrorKind::Authentication:
            return "Authentication error: ";
        case ErrorKind::NotFound:
            return "Not found: ";
        case ErrorKind::InvalidInput:
            return "Invalid input: ";
        case ErrorKind::Validation:
            return "Validation error: ";
        case ErrorKind::Io:
            return "IO error: ";
    }
    return "";
}

std::string failure_text(const std::exception_ptr& failure) {
    try {
        // Rethrown so each catch clause can test the failure's type; an exception not derived from
        // std::exception gets the fixed text below.
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.display();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The command failed unexpectedly";
    }
}

std::string debug_quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Quotes the detail for the debug form, e.g. the detail x"y gives the debug text "x\"y".
AppError::AppError(ErrorKind kind, std::string detail) : AppError(kind, detail, debug_quote(detail)) {}

AppError::AppError(ErrorKind kind, std::string detail, std::string detail_debug)
    : kind_(kind), detail_(std::move(detail)), detail_debug_(std::move(detail_debug)) {
    display_ = kind_prefix(kind_) + detail_;
}

// Displays as "Database error: error communicating with database: <os text>" and debugs as
// Database(Io(<os debug>)).
AppError AppError::database_io(int err) {
    return {ErrorKind::Database, "error communicating with database: " + os_error_text(err),
            "Io(" + os_error_debug(err) + ")"};
}

AppError AppError::io(int err) { return {ErrorKind::Io, os_error_text(err), os_error_debug(err)}; }

std::string AppError::display() const { return display_; }

// For not_found("x") this gives NotFound("x").
std::string AppError::debug() const { return std::string(kind_name(kind_)) + "(" + detail_debug_ + ")"; }

}  // namespace k5
