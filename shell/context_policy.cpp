// The program's page policy: the Context's access table and embedded assets, judged and served by the
// Qt-free pieces of shell/core.
#include <memory>

#include "kontekst/kontekst.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/core/access.hpp"
#include "shell/core/assets.hpp"

namespace shell {

// The lambdas and the policy share ownership of the Context, so the access table and assets they
// read live as long as any copy of them. The final move into policy.context has to come after the
// captures, which copy the pointer; moved earlier, they would hold null.
PagePolicy policy_from_context(std::shared_ptr<const kontekst::Context> context) {
  PagePolicy policy;
  policy.scheme = std::string(kontekst::LOCAL_SCHEME);
  policy.host = std::string(kontekst::LOCAL_HOST);
  policy.is_local = [](std::string_view url) { return core::origin_of_url(url).local; };
  policy.allow_shell_command = [context](std::string_view command, std::string_view window_label,
                                         std::string_view webview_label, const Origin& origin) {
    core::PageOrigin page_origin{origin.local, origin.url};
    return !core::check_access(context->access.table, command, window_label, webview_label, page_origin)
                .empty();
  };
  // Both the error text and the served path are dropped here: a failure becomes nullopt, and a
  // fallback to the index page looks like any other success.
  policy.serve_asset = [context](std::string_view path) -> std::optional<ServedAsset> {
    auto served = core::serve_asset(context->assets, context->csp, path);
    if (!served) return std::nullopt;
    return ServedAsset{std::move(served->mime_type), std::move(served->body)};
  };
  policy.context = std::move(context);
  return policy;
}

// Callable on an rvalue builder, which it consumes by moving itself into the run overload that
// takes a policy.
int AppBuilder::run(kontekst::Context context, std::unique_ptr<Backend> backend) && {
  auto shared = std::make_shared<const kontekst::Context>(std::move(context));
  return std::move(*this).run(policy_from_context(std::move(shared)), std::move(backend));
}

}  // namespace shell
