#include "windows/scheme_handler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "windows/assets.hpp"

namespace quillory::shell {

void PagesSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QByteArray path = job->requestUrl().path().toUtf8();
    auto asset = serve_asset(embedded_assets(), std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
    if (!asset) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the buffer later; parenting it to the job frees it with the job.
    auto* body = new QBuffer(job);  // NOLINT(cppcoreguidelines-owning-memory): owned by the job
    body->setData(QByteArray(asset->bytes.data(), static_cast<qsizetype>(asset->bytes.size())));
    job->reply(QByteArray(asset->mime_type.data(), static_cast<qsizetype>(asset->mime_type.size())), body);
}

}  // namespace quillory::shell
