// The simulated terminal's state: settings and hardware state as named
// values, kept in the root so they outlive the server (it ends when the last
// program leaves and starts again with the next), and the log of every driver
// request, which tests read to see requests exactly as a driver saw them.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CTerminalState
{
public:
    explicit CTerminalState(std::filesystem::path file);

    std::string Get(const std::string& key) const;
    long GetLong(const std::string& key) const;
    // False for an unknown key or a value of the wrong form.
    bool Set(const std::string& key, const std::string& value);
    void SetLong(const std::string& key, long nValue) { Set(key, std::to_string(nValue)); }
    std::map<std::string, std::string> All() const;

    void Log(const std::string& line);
    std::vector<std::string> LogLines(const std::string& prefix) const;
    void ClearLog();

    static const std::map<std::string, std::string>& Defaults();

private:
    void Save() const;

    std::filesystem::path m_file;
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_log;
};
