#pragma once
#include <QString>
#include <functional>

namespace Openers {

// The contract browse window frm合同信息浏览: the contract number goes into Text1, the
// department whose suppliers its list offers into the tag of Text10.
struct ContractBrowseRequest {
  QString contractNo;
  QString deptCode;
};
inline std::function<void(const ContractBrowseRequest&)> ContractBrowseOpen;

}  // namespace Openers
