// Values and records of a job: a value is empty text, a real number, the whole number 5 (the
// margin's default) or text; a record is an ordered list of keys with their values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace trelmo {

class JobValue {
  public:
    enum class Kind { Empty, Real, Whole, Text };

    JobValue() = default;  // empty text
    static JobValue real(double v);
    static JobValue whole(long long v);
    // A text; the empty text gives the empty value (kind Empty).
    static JobValue text(std::string t);

    Kind kind() const { return kind_; }
    bool is_number() const { return kind_ == Kind::Real || kind_ == Kind::Whole; }
    bool is_empty() const { return kind_ == Kind::Empty; }
    double number() const { return number_; }         // for Real and Whole
    const std::string& str() const { return text_; }  // for Text; "" for Empty

    // The text a form entry starts with: "" for empty text, "5" for the whole number 5, the
    // shortest round-trip decimal for a real ("960.0"), a text unchanged.
    std::string display_text() const;

    // Numbers compare by value (5 equals 5.0, -0.0 equals 0.0), texts exactly; a number never
    // equals a text or empty text; empty text equals empty text.
    bool operator==(const JobValue& other) const;

  private:
    Kind kind_ = Kind::Empty;
    double number_ = 0.0;
    long long whole_ = 0;
    std::string text_;
};

// An ordered record from keys to job values.
class JobRecord {
  public:
    using Entry = std::pair<std::string, JobValue>;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    const JobValue* find(const std::string& key) const;
    // The value under key; throws Error when the key is missing.
    const JobValue& at(const std::string& key) const;
    // Replaces the value of an existing key in place, or appends the key at the end.
    void set(const std::string& key, JobValue value);

  private:
    std::vector<Entry> entries_;
};

}  // namespace trelmo
