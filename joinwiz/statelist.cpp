/*
 * Supplies the fixed, ordered texts from which a state or country is chosen. The first 52 entries
 * are the American states with Washington D.C. and Puerto Rico among them; the entries from
 * Afghanistan to Zimbabwe follow, and "Other" closes the list. One accessor owns the list as a
 * function-local static, so nothing has to be set up beforehand and callers share a single object.
 * Since the texts are also stored values, editing an entry changes data and not just wording.
 */
#include "statelist.h"

namespace joinwiz {

// The list is built on the first call, and C++ runs that initialisation once even when two threads
// arrive together. Positions count from 0: Alabama is 0, the state Georgia 10, the first Puerto
// Rico 39, Wyoming 51 and Afghanistan 52. A search by text stops at the first match, so "Georgia"
// gives 10 and not the later country; only the position tells the two apart. Comparisons need the
// exact text: "Burundi" without its trailing blanks does not equal its entry.
const QStringList& StateCountryList()
{
    // The order and the spelling are the stored values of [MAIN] userState, odd ones included:
    // "Burundi" carries 28 trailing blanks, "France, Metropolitan" one, the British Virgin
    // Islands a tab; Georgia and Puerto Rico stand twice.
    static const QStringList list = {
        "Alabama", "Alaska", "Arizona", "Arkansas", "California", "Colorado", "Connecticut",
        "Washington D.C.", "Delaware", "Florida", "Georgia", "Hawaii", "Idaho", "Illinois", "Indiana",
        "Iowa", "Kansas", "Kentucky", "Louisiana", "Maine", "Maryland", "Massachusetts", "Michigan",
        "Minnesota", "Mississippi", "Missouri", "Montana", "Nebraska", "Nevada", "New Hampshire",
        "New Jersey", "New Mexico", "New York", "North Carolina", "North Dakota", "Ohio", "Oklahoma",
        "Oregon", "Pennsylvania", "Puerto Rico", "Rhode Island", "South Carolina", "South Dakota",
        "Tennessee", "Texas", "Utah", "Vermont", "Virginia", "Washington", "West Virginia",
        "Wisconsin", "Wyoming", "Afghanistan", "Albania", "Algeria", "American Samoa", "Andorra",
        "Angola", "Anguilla", "Antarctica", "Antigua And Barbuda", "Argentina", "Armenia", "Aruba",
        "Australia", "Austria", "Azerbaijan", "Bahamas", "Bahrain", "Bangladesh", "Barbados",
        "Belarus", "Belgium", "Belize", "Benin", "Bermuda", "Bhutan", "Bolivia",
        "Bosnia And Herzegowina", "Botswana", "Bouvet Island", "Brazil",
        "British Indian Ocean Territory", "Brunei Darussalam", "Bulgaria", "Burkina Faso",
        "Burundi                            ", "Cambodia", "Cameroon", "Canada", "Cape Verde",
        "Cayman Islands", "Central African Republic", "Chad", "Chile", "China", "Christmas Island",
        "Cocos (Keeling) Islands", "Colombia", "Comoros", "Congo", "Cook Islands", "Costa Rica",
        "Cote D'Ivoire", "Croatia", "Cuba", "Cyprus", "Czech Republic", "Denmark", "Djibouti",
        "Dominica", "Dominican Republic", "East Timor", "Ecuador", "Egypt", "El Salvador",
        "Equatorial Guinea", "Eritrea", "Estonia", "Ethiopia", "Falkland Islands", "Faroe Islands",
        "Fiji", "Finland", "France", "France, Metropolitan ", "French Guiana", "French Polynesia",
        "French Southern Territories", "Gabon", "Gambia", "Georgia", "Germany", "Ghana", "Gibraltar",
        "Greece", "Greenland", "Grenada", "Guadeloupe", "Guam", "Guatemala", "Guinea",
        "Guinea\\Bissau", "Guyana", "Haiti", "Heard And Mc Donald Islands", "Honduras", "Hong Kong",
        "Hungary", "Iceland", "India", "Indonesia", "Iran", "Iraq", "Ireland", "Israel", "Italy",
        "Jamaica", "Japan", "Jordan", "Kazakhstan", "Kenya", "Kiribati",
        "North Korea (People's Republic Of Korea)", "South Korea (Republic Of Korea)", "Kuwait",
        "Kyrgyzstan", "Lao People's Republic", "Latvia", "Lebanon", "Lesotho", "Liberia",
        "Libyan Arab Jamahiriya", "Liechtenstein", "Lithuania", "Luxembourg", "Macau", "Macedonia",
        "Madagascar", "Malawi", "Malaysia", "Maldives", "Mali", "Malta", "Marshall Islands",
        "Martinique", "Mauritania", "Mauritius", "Mayotte", "Mexico", "Micronesia", "Moldova",
        "Monaco", "Mongolia", "Montserrat", "Morocco", "Mozambique", "Myanmar", "Namibia", "Nauru",
        "Nepal", "Netherlands", "Netherlands Antilles", "New Caledonia", "New Zealand", "Nicaragua",
        "Niger", "Nigeria", "Niue", "Norfolk Island", "Northern Mariana Islands", "Norway", "Oman",
        "Pakistan", "Palau", "Panama", "Papua New Guinea", "Paraguay", "Peru", "Philippines",
        "Pitcairn", "Poland", "Portugal", "Puerto Rico", "Qatar", "Reunion", "Romania",
        "Russian Federation", "Rwanda", "Saint Kitts And Nevis", "Saint Lucia",
        "Saint Vincent And The Grenadines", "Samoa", "San Marino", "Sao Tome And Principe",
        "Saudi Arabia", "Senegal", "Seychelles", "Sierra Leone", "Singapore", "Slovakia", "Slovenia",
        "Solomon Islands", "Somalia", "South Africa", "South Georgia And The South Sandwich Islands",
        "Spain", "Sri Lanka", "St Helena", "St Pierre and Miquelon", "Sudan", "Suriname",
        "Svalbard And Jan Mayen Islands", "Swaziland", "Sweden", "Switzerland", "Syrian Arab Republic",
        "Taiwan", "Tajikistan", "Tanzania", "Thailand", "Togo", "Tokelau", "Tonga",
        "Trinidad And Tobago", "Tunisia", "Turkey", "Turkmenistan", "Turks And Caicos Islands",
        "Tuvalu", "Uganda", "Ukraine", "United Arab Emirates", "United Kingdom",
        "United States Minor Outlying Islands", "Uruguay", "Uzbekistan", "Vanuatu",
        "Vatican City State", "Venezuela", "Viet Nam", "Virgin Islands\t(British)",
        "Virgin Islands (U.S.)", "Wallis And Futuna Islands", "Western Sahara", "Yemen", "Zaire",
        "Zambia", "Zimbabwe", "Other",
    };
    // The reference stays valid until the program's static objects are destroyed, so a caller may
    // keep it and no copy is made. It is const because a change through it would reach the other
    // callers too. An entry inserted in the middle shifts the position of those behind it: one
    // placed before the state Georgia moves that from 10 to 11, while its text stays the same.
    return list;
}

} // namespace joinwiz
