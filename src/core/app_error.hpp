#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace k5 {

enum class ErrorKind {
    Database,
    Migration,
    SSH,
    Ftp,
    Encryption,
    Authentication,
    NotFound,
    InvalidInput,
    Validation,
    Io
};

// The one error of the core's services. The page only ever sees display(); debug() exists for the
// fatal start-up message, which shows the kind name and the detail's own debug form.
class AppError : public std::exception {
public:
    // A text detail: debug form is the quoted, escaped text.
    AppError(ErrorKind kind, std::string detail);
    // A detail with a debug form of its own (SQL-layer and OS errors).
    AppError(ErrorKind kind, std::string detail, std::string detail_debug);

    static AppError database(std::string message) { return {ErrorKind::Database, std::move(message)}; }
    static AppError database_io(int err);  // "error communicating with database: <os text>"
    static AppError io(int err);
    static AppError not_found(std::string d) { return {ErrorKind::NotFound, std::move(d)}; }
    static AppError auth(std::string d) { return {ErrorKind::Authentication, std::move(d)}; }
    static AppError invalid_input(std::string d) { return {ErrorKind::InvalidInput, std::move(d)}; }
    static AppError validation(std::string d) { return {ErrorKind::Validation, std::move(d)}; }
    static AppError encryption(std::string d) { return {ErrorKind::Encryption, std::move(d)}; }
    static AppError ssh(std::string d) { return {ErrorKind::SSH, std::move(d)}; }
    static AppError ftp(std::string d) { return {ErrorKind::Ftp, std::move(d)}; }

    ErrorKind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    std::string display() const;
    std::string debug() const;
    const char* what() const noexcept override { return display_.c_str(); }

private:
    ErrorKind kind_;
    std::string detail_;
    std::string detail_debug_;
    std::string display_;
};

const char* kind_name(ErrorKind kind);
const char* kind_prefix(ErrorKind kind);

// A command's own plain failure text, answered without any kind prefix.
class PlainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer's text for a failure thrown by a command or a shell operation: an AppError's display form,
// any other exception's own text. Both tables answer through this.
std::string failure_text(const std::exception_ptr& failure);

// Debug form of a text: double-quoted, with quotes, backslashes and control characters escaped.
std::string debug_quote(const std::string& text);

}  // namespace k5
