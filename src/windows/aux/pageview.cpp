#include "windows/aux/pageview.h"

#include "settings/readfile.h"

#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcPageView, "lumbrel.aux.pageview")

namespace {

// A page's text in the encoding it declares; UTF-8 without one.
QString decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// A local file the page names, as the view takes it: an image decoded, a
// style sheet as text. Null when there is no such file or no picture in it.
QVariant readNamed(int type, const QUrl &url)
{
    if (!url.isLocalFile())
        return QVariant();
    QString reason;
    const std::optional<QByteArray> bytes = ReadFile::ReadWhole(url.toLocalFile(), &reason);
    if (!bytes) {
        qCDebug(lcPageView) << "the page names" << url.toDisplayString() << "which could not be read:" << reason;
        return QVariant();
    }
    if (type == QTextDocument::ImageResource) {
        QImage image;
        if (!image.loadFromData(*bytes))
            return QVariant();
        return QVariant::fromValue(image);
    }
    return decoded(*bytes);
}

// The page as the worker's document takes it in: the style sheets it links
// are asked for while it is read, and kept.
class ReadingDocument : public QTextDocument {
public:
    explicit ReadingDocument(QHash<QUrl, QVariant> *resources) : m_resources(resources) {}

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QUrl url = baseUrl().resolved(name);
        if (!m_resources->contains(url))
            m_resources->insert(url, readNamed(type, url));
        return m_resources->value(url);
    }

private:
    QHash<QUrl, QVariant> *m_resources;
};

// The images of the page's text.
QList<QUrl> imagesOf(const QTextDocument &document)
{
    QList<QUrl> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat())
                images << document.baseUrl().resolved(QUrl(format.toImageFormat().name()));
        }
    }
    return images;
}

} // namespace

PageView::Content PageView::read(const QUrl &page)
{
    Content content;
    content.page = page;
    const QString path = page.toLocalFile();
    QString reason = QStringLiteral("not a file on this computer");
    const std::optional<QByteArray> bytes = page.isLocalFile() ? ReadFile::ReadWhole(path, &reason) : std::nullopt;
    if (!bytes) {
        content.error = QStringLiteral("\u201c%1\u201d could not be read (%2).")
                            .arg(page.isLocalFile() ? QDir::toNativeSeparators(path) : page.toDisplayString(), reason);
        return content;
    }
    content.html = decoded(*bytes);
    ReadingDocument document(&content.resources);
    document.setBaseUrl(page);
    document.setHtml(content.html);
    for (const QUrl &image : imagesOf(document))
        if (!content.resources.contains(image))
            content.resources.insert(image, readNamed(QTextDocument::ImageResource, image));
    // What could not be read is left out: the view shows the page without it.
    for (auto it = content.resources.begin(); it != content.resources.end();)
        it = it->isNull() ? content.resources.erase(it) : std::next(it);
    return content;
}

PageView::PageView(QWidget *parent) : QTextBrowser(parent)
{
    connect(&m_reading, &QFutureWatcher<Content>::finished, this, [this] { showContent(m_reading.result()); });
}

void PageView::load(const QUrl &page)
{
    m_reading.setFuture(QtConcurrent::run(&PageView::read, page));
}

void PageView::showContent(const Content &content)
{
    m_content = content;
    if (!content.error.isEmpty()) {
        qCWarning(lcPageView) << content.error;
        setPlainText(content.error);
    } else {
        document()->setBaseUrl(content.page);
        setHtml(content.html);
    }
    emit pageShown();
}

QVariant PageView::loadResource(int type, const QUrl &name)
{
    const QVariant resource = m_content.resources.value(m_content.page.resolved(name));
    if (!resource.isNull())
        return resource;
    // Never read here: an empty answer, not none, or the document would
    // read the file itself.
    if (type == QTextDocument::ImageResource)
        return QVariant::fromValue(QImage());
    return QString();
}
