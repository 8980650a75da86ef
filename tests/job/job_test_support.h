// Helpers for the job-definition tests: building records and comparing them value for value.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "job/job_tables.h"
#include "job/job_value.h"

namespace trelmo::test {

// The record of the default job: every field default, then every default code.
inline JobRecord default_job() {
    JobRecord r;
    for (const FieldDef& f : job_fields()) {
        r.set(f.key, f.default_value);
    }
    const Buttons& b = job_buttons();
    for (std::size_t g = 0; g < b.button_groups.size(); ++g) {
        r.set(b.button_groups[g], JobValue::text(b.button_def[g]));
    }
    return r;
}

// The example job: hppi 960, vppi 80, lpic 60, fw 100, fh 50, marginh 5 and the default codes.
inline JobRecord example_job() {
    JobRecord r;
    r.set("hppi", JobValue::real(960));
    r.set("vppi", JobValue::real(80));
    r.set("lpic", JobValue::real(60));
    r.set("fw", JobValue::real(100));
    r.set("fh", JobValue::real(50));
    r.set("marginh", JobValue::real(5));
    r.set("Sequence direction", JobValue::text("LR"));
    r.set("Images format", JobValue::text("jpg"));
    r.set("Alignment pattern position", JobValue::text("ext"));
    return r;
}

inline std::string describe(const JobValue& v) {
    switch (v.kind()) {
        case JobValue::Kind::Empty:
            return "empty";
        case JobValue::Kind::Real:
            return "real " + v.display_text();
        case JobValue::Kind::Whole:
            return "whole " + v.display_text();
        case JobValue::Kind::Text:
            return "text \"" + v.str() + "\"";
    }
    return "?";
}

// Same keys in the same order, and each value of the same kind with the same bits or text:
// stricter than the change test, so that 5 and 5.0 or 0.0 and -0.0 are told apart.
inline ::testing::AssertionResult same_record(const JobRecord& actual, const JobRecord& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " keys, expected " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const auto& [ak, av] = actual.entries()[i];
        const auto& [ek, ev] = expected.entries()[i];
        const bool same_value = av.kind() == ev.kind() &&
                                (av.is_number() ? std::bit_cast<std::uint64_t>(av.number()) ==
                                                      std::bit_cast<std::uint64_t>(ev.number())
                                                : av.str() == ev.str());
        if (ak != ek || !same_value) {
            return ::testing::AssertionFailure()
                   << "entry " << i << ": " << ak << " = " << describe(av) << ", expected " << ek
                   << " = " << describe(ev);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace trelmo::test
