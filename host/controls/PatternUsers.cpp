/*
 * Keeps one list of pattern users, without duplicates or nulls, and passes each strip notice on to
 * all of them.
 */
#include "host/controls/PatternUsers.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

std::vector<IPatternUser*>& Users()
{
    static std::vector<IPatternUser*> users;
    return users;
}

} // namespace

void AddPatternUser(IPatternUser* user)
{
    if (user && std::find(Users().begin(), Users().end(), user) == Users().end())
        Users().push_back(user);
}

void RemovePatternUser(IPatternUser* user)
{
    auto& v = Users();
    v.erase(std::remove(v.begin(), v.end(), user), v.end());
}

void EndPatternGestures(CInstrument* strip)
{
    // Indexing and rereading the size keep the loop valid if a callback adds a user.
    for (size_t i = 0; i < Users().size(); ++i)
        Users()[i]->EndGestureOn(strip);
}

void RebindPatternUsers(CInstrument* strip)
{
    for (size_t i = 0; i < Users().size(); ++i)
        Users()[i]->RebindTo(strip);
}
