#pragma once

#include "media/mivoImage.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// An image that counts its instances, so tests see when one is deleted.
// With keepAtZero set, reaching count 0 leaves the object alive (as an image
// whose owner frees it later would).
class mivoCountedTestImage : public mivoImage
{
public:
    explicit mivoCountedTestImage(const std::string& name, bool keepAtZero = false)
        : mivoImage(name), m_keepAtZero(keepAtZero)
    {
        ++alive();
    }
    ~mivoCountedTestImage() override { --alive(); }

    static int& alive()
    {
        static int s_alive = 0;
        return s_alive;
    }

protected:
    void destroy() override
    {
        if (!m_keepAtZero)
            mivoImage::destroy();
    }

private:
    bool m_keepAtZero;
};

// Image loaders for manager tests: every call is recorded as "loader:path";
// the table loader makes an image for the paths a test lists, the refusing
// loader never makes one.
struct mivoTestImageLoaders
{
    static std::map<std::string, std::function<mivoImage*(const std::string&)>>& table()
    {
        static std::map<std::string, std::function<mivoImage*(const std::string&)>> s_table;
        return s_table;
    }
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> s_calls;
        return s_calls;
    }

    static mivoImage* refusing(const std::string& path)
    {
        calls().push_back("refusing:" + path);
        return nullptr;
    }
    static mivoImage* fromTable(const std::string& path)
    {
        calls().push_back("table:" + path);
        const auto found = table().find(path);
        return found == table().end() ? nullptr : found->second(path);
    }
};
