// Job values and ordered job records.
#include "job/job_value.h"

#include "base/error.h"
#include "base/number_text.h"

namespace trelmo {

JobValue JobValue::real(double v) {
    JobValue r;
    r.kind_ = Kind::Real;
    r.number_ = v;
    return r;
}

JobValue JobValue::whole(long long v) {
    JobValue r;
    r.kind_ = Kind::Whole;
    r.number_ = static_cast<double>(v);
    r.whole_ = v;
    return r;
}

JobValue JobValue::text(std::string t) {
    JobValue r;
    if (!t.empty()) {
        r.kind_ = Kind::Text;
        r.text_ = std::move(t);
    }
    return r;
}

std::string JobValue::display_text() const {
    switch (kind_) {
        case Kind::Empty:
            return "";
        case Kind::Real:
            return format_number(number_);
        case Kind::Whole:
            return std::to_string(whole_);
        case Kind::Text:
            return text_;
    }
    return "";
}

bool JobValue::operator==(const JobValue& other) const {
    if (is_number() || other.is_number()) {
        return is_number() && other.is_number() && number_ == other.number_;
    }
    // Empty text and text: the empty value's text is "".
    return text_ == other.text_;
}

const JobValue* JobRecord::find(const std::string& key) const {
    for (const Entry& e : entries_) {
        if (e.first == key) {
            return &e.second;
        }
    }
    return nullptr;
}

const JobValue& JobRecord::at(const std::string& key) const {
    const JobValue* v = find(key);
    if (v == nullptr) {
        throw Error("The job has no value for \"" + key + "\".");
    }
    return *v;
}

void JobRecord::set(const std::string& key, JobValue value) {
    for (Entry& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

}  // namespace trelmo
