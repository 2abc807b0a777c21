// Variables that may hold secrets, set in the test's own environment while the object lives,
// beside one plain variable. A child the test starts prints its environment; `shown` names the
// variables whose values are in that text, so a child started without secrets shows only the
// plain one and a child with the user's whole environment shows them all.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VxTest {

class SecretVariables {
public:
    SecretVariables() {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name);
            kept_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
    }
    ~SecretVariables() {
        for (size_t i = 0; i < variables.size(); i++) {
            if (kept_[i])
                setenv(variables[i].first, kept_[i]->c_str(), 1);
            else
                unsetenv(variables[i].first);
        }
    }
    SecretVariables(const SecretVariables&) = delete;
    SecretVariables& operator=(const SecretVariables&) = delete;

    // The names whose values `printed` holds, in the order below, each followed by a space.
    static std::string shown(const std::string& printed) {
        std::string names;
        for (const auto& [name, value] : variables)
            if (printed.find(value) != std::string::npos) names += std::string(name) + " ";
        return names;
    }
    static constexpr const char* plainOnly = "VX_PLAIN_SETTING ";
    static constexpr const char* all =
        "OSTREL_OPENAI_API_KEY DEPLOY_TOKEN GITHUB_SECRET DB_PASSWORD_FILE AWS_ACCESS_KEY VX_PLAIN_SETTING ";

    static inline const std::vector<std::pair<const char*, const char*>> variables = {
        {"OSTREL_OPENAI_API_KEY", "sk-ostrel-4c1f9"}, {"DEPLOY_TOKEN", "tok-77d2a"},
        {"GITHUB_SECRET", "gh-5b0e3"},               {"DB_PASSWORD_FILE", "pw-91c6d"},
        {"AWS_ACCESS_KEY", "ak-3e8f2"},              {"VX_PLAIN_SETTING", "plain-a6b4c"},
    };

private:
    std::vector<std::optional<std::string>> kept_;
};

}  // namespace VxTest
