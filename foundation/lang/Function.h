// Vx::Lang::Function<R(A...)>: a function value, a counted closure object.
//
// Copies share one closure; what the closure captured stays alive as long as any copy of it.
// Lambdas capture objects as Vx::Ref, which makes the captures strong references.
#pragma once

#include <type_traits>
#include <utility>

#include "foundation/lang/Failures.h"
#include "foundation/lang/Object.h"

namespace Vx::Lang {

template <class Signature>
class Function;

template <class R, class... A>
class Function<R(A...)> {
    class Closure : public Object {
    public:
        virtual R run(A... args) = 0;
    };
    template <class F>
    class Body final : public Closure {
    public:
        explicit Body(F f) : f_(std::move(f)) {}
        R run(A... args) override { return f_(std::forward<A>(args)...); }

    private:
        F f_;
    };

public:
    Function() noexcept = default;
    Function(std::nullptr_t) noexcept {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    Function(F f) : closure_(make<Body<std::decay_t<F>>>(std::move(f))) {}

    R operator()(A... args) const {
        if (!closure_) Failures::nullReference("function");
        return closure_->run(std::forward<A>(args)...);
    }
    explicit operator bool() const noexcept { return static_cast<bool>(closure_); }

private:
    Ref<Closure> closure_;
};

}  // namespace Vx::Lang
