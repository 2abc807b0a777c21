// RiDir::IssueApplier: carries the outcome of one issue report from the IO worker to the main
// thread, where the Report-an-issue view shows it.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/account/ReportIssueView.h"

namespace RiDir {

class IssueApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(IssueApplier, "RiDir.IssueApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    IssueApplier(Vx::Ref<ReportIssueView> view, int32_t issueId, Vx::Ref<Vx::Lang::String> error)
        : view(std::move(view)), issueId(issueId), error(std::move(error)) {}
    void run() override { view->applyResult(issueId, error); }

    Vx::Ref<ReportIssueView> view;
    int32_t issueId;
    Vx::Ref<Vx::Lang::String> error;
};

}  // namespace RiDir
