/*
 * Turns the price-list XML into two lists of services with hash indexes beside them, and answers
 * lookups by name from those indexes. parse() builds the XML tree once, copies what is needed out
 * of it through readGroup() and readService(), and hands the result out as const, so lists and
 * indexes stay in step. The service and item indexes hold positions, not pointers, so the lists
 * may grow while they are filled. Names are folded by fold() both when stored and when looked up,
 * and the first element of a name keeps the key.
 */
#include "order/pricelist.h"

#include "order/xmltree.h"

namespace {

QString fold(QStringView text) { return text.toString().toCaseFolded(); }

PriceList::Service readService(const XmlElement &element)
{
    PriceList::Service service;
    service.elementName = element.name;
    service.items.reserve(qsizetype(element.children.size()));
    for (const XmlElement &child : element.children) {
        PriceList::Item item;
        if (!child.children.empty()) {
            item.size = child.children.front().text;
            item.name = item.size.trimmed();
        }
        for (size_t i = 0; i < child.children.size(); ++i) {
            const XmlElement &part = child.children[i];
            // An empty price still takes a place as "0", so the tiers after it keep their
            // positions.
            if (part.name.compare(u"price", Qt::CaseInsensitive) == 0) {
                item.tiers.append(part.hasText ? part.text : QStringLiteral("0"));
            } else if (i > 0) {
                const QString key = fold(part.name);
                if (!item.lists.contains(key))
                    item.lists.insert(key, part.text);
            }
        }
        // An item without a first child has no name: only "Cards" finds it.
        if (!child.children.empty()) {
            const QString key = fold(item.name);
            // size() is the index the item is about to get, so this must come before the append
            // below. With 4x6, 5x7, 4x6 the hash holds 0 and 1, and the second 4x6 is reached only
            // through the list.
            if (!service.byName.contains(key))
                service.byName.insert(key, service.items.size());
        }
        service.items.append(std::move(item));
    }
    return service;
}

void readGroup(const XmlElement &group, QList<PriceList::Service> &services,
               QHash<QString, qsizetype> &byName)
{
    for (const XmlElement &child : group.children) {
        const QString key = fold(child.name);
        if (!byName.contains(key))
            byName.insert(key, services.size());
        services.append(readService(child));
    }
}

} // namespace

std::shared_ptr<const PriceList> PriceList::parse(const QString &xml, QString *error)
{
    // Blank text never reaches the parser and leaves *error as it was, so null stands only for
    // text that did not parse.
    auto list = std::make_shared<PriceList>();
    if (xml.trimmed().isEmpty())
        return list;
    const auto root = XmlTree::parse(xml, error);
    if (!root)
        return nullptr;
    if (!root->children.empty())
        list->m_version = root->children.front().text;
    for (const XmlElement &child : root->children) {
        const QString key = fold(child.name);
        if (!list->m_rootTexts.contains(key))
            list->m_rootTexts.insert(key, child.text);
    }
    if (const XmlElement *printing = root->child(u"Printing"))
        readGroup(*printing, list->m_printing, list->m_printingByName);
    if (const XmlElement *other = root->child(u"Other"))
        readGroup(*other, list->m_other, list->m_otherByName);
    return list;
}

const PriceList::Service *PriceList::printingService(QStringView name) const
{
    const auto it = m_printingByName.constFind(fold(name));
    // The pointer leads into this list, so the caller must keep the PriceList alive while using
    // it.
    return it == m_printingByName.cend() ? nullptr : &m_printing[*it];
}

const PriceList::Service *PriceList::otherService(QStringView name) const
{
    const auto it = m_otherByName.constFind(fold(name));
    return it == m_otherByName.cend() ? nullptr : &m_other[*it];
}

const PriceList::Item *PriceList::findItem(QStringView serviceName, QStringView itemName) const
{
    const bool other = serviceName.compare(u"Mounting", Qt::CaseInsensitive) == 0
        || serviceName.compare(u"Typesetting", Qt::CaseInsensitive) == 0;
    const Service *service = other ? otherService(serviceName) : printingService(serviceName);
    if (!service || service->items.isEmpty())
        return nullptr;
    // Tested before the name index, so an item really named "Cards" is found only when it comes
    // first. The check for an empty service above is what makes front() valid.
    if (itemName.compare(u"Cards", Qt::CaseInsensitive) == 0)
        return &service->items.front();
    const auto it = service->byName.constFind(fold(itemName));
    return it == service->byName.cend() ? nullptr : &service->items[*it];
}

QString PriceList::rootText(QStringView name) const
{
    const auto it = m_rootTexts.constFind(fold(name));
    return it == m_rootTexts.cend() ? QString() : *it;
}
