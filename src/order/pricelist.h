// The lab's price list, parsed once into a structure that answers a
// pricing lookup without walking the document.
//
// The document as pricing reads it (element names compared ignoring case;
// the first element of a name in document order counts):
//
//   <root>                       any name; its first child is the version
//     <Version>12</Version>
//     <Printing>                 one child per printing service (category);
//                                the chooser offers every one, also a second
//                                of the same name, pricing finds the first
//       <Photo_Print>            service name, blanks written as "_"
//         <item>                 any name: one item (size) per child
//           <size>4x6</size>     first child: the item's size, as written
//                                (pricing compares it trimmed)
//           <price>0.35</price>  price tiers in document order, unchanged
//           <price>0.30</price>
//           <Surfaces>Glossy, Matte</Surfaces>   lists the chooser reads
//         </item>
//     <Other>                    "Mounting" and "Typesetting" live here
//     <Crop_Options>...</Crop_Options>           lists the chooser reads
//
// Processing instructions (the lab's style-sheet line among them), comments
// and whitespace-only text are ignored. Immutable once built, so one list
// may be shared between threads.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class PriceList {
public:
    struct Item {
        QString name;        // the first child's text, trimmed: what pricing compares
        QString size;        // the first child's text as written: what the chooser shows
        QStringList tiers;   // the "price" children's texts, unchanged ("0" when empty)
        QHash<QString, QString> lists; // other children's text by case-folded name
    };
    struct Service {
        QString elementName;
        QList<Item> items;   // in document order
        QHash<QString, qsizetype> byName; // case-folded item name -> first index
    };

    // An empty list: every lookup finds nothing.
    PriceList() = default;

    // Parses the price-list text. Returns null with *error set when it is
    // not well-formed XML. An empty text gives an empty list.
    static std::shared_ptr<const PriceList> parse(const QString &xml, QString *error = nullptr);

    bool isEmpty() const { return m_printing.isEmpty() && m_other.isEmpty() && m_rootTexts.isEmpty(); }

    // The item that prices (service, item): the service under "Other" when
    // its whole name is "Mounting" or "Typesetting", else under "Printing";
    // for the item "Cards" the service's first item, else the first item of
    // that name. Null when any of them is missing.
    const Item *findItem(QStringView service, QStringView item) const;

    // The services under "Printing" and "Other", in document order, each
    // element its own service (two of one name are two services; the
    // lookups by name find the first).
    const QList<Service> &printingServices() const { return m_printing; }
    const QList<Service> &otherServices() const { return m_other; }
    const Service *printingService(QStringView name) const;
    const Service *otherService(QStringView name) const;

    // The version text: the text of the root's first child.
    QString version() const { return m_version; }
    // The text of the root's first child of that name ("Crop_Options",
    // "Canvas_Wrap", "Delivery", ...), or a null string when there is none.
    QString rootText(QStringView name) const;

private:
    QList<Service> m_printing;
    QList<Service> m_other;
    QHash<QString, qsizetype> m_printingByName;
    QHash<QString, qsizetype> m_otherByName;
    QHash<QString, QString> m_rootTexts;
    QString m_version;
};
