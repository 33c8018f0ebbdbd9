// The failure switch of the fake devices: counts the calls of each kind and
// fails the chosen one, so that a test counts a clean run's calls and then
// fails each of them in a run of its own.
#pragma once

#include "fakes/FakeCallJournal.h"

namespace ko_test
{

class CFakeFailureSwitch
{
public:
    // Calls of a kind since the last ResetCounts.
    UINT Calls(EFakeCall eCall) const { return m_auCalls[(int)eCall]; }
    void ResetCounts()
    {
        for (UINT& ruCalls : m_auCalls)
            ruCalls = 0;
    }

    // The uNth call of eCall from now (1: the next) fails with hr; with uNth
    // 0, every call from now does.
    void FailCall(EFakeCall eCall, HRESULT hr, UINT uNth)
    {
        FailureRule& rRule = m_aRules[(int)eCall];
        rRule.bSet         = true;
        rRule.hr           = hr;
        rRule.uNth         = uNth;
        rRule.uCalls       = 0;
    }
    void StopFailing(EFakeCall eCall) { m_aRules[(int)eCall] = FailureRule(); }

    // Counts a call: the failure it gets, or S_OK.
    HRESULT NextResult(EFakeCall eCall)
    {
        ++m_auCalls[(int)eCall];
        FailureRule& rRule = m_aRules[(int)eCall];
        if (!rRule.bSet)
            return S_OK;
        ++rRule.uCalls;
        return rRule.uNth == 0 || rRule.uCalls == rRule.uNth ? rRule.hr : S_OK;
    }

private:
    struct FailureRule
    {
        bool    bSet   = false;
        HRESULT hr     = S_OK;
        UINT    uNth   = 0;
        UINT    uCalls = 0; // since the rule was set
    };

    UINT        m_auCalls[(int)EFakeCall::Count] = {};
    FailureRule m_aRules[(int)EFakeCall::Count];
};

} // namespace ko_test
