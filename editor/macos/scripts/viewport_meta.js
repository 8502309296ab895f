(function () {
  var meta = document.createElement('meta');
  meta.name = 'viewport';
  meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, ' +
    'shrink-to-fit=YES';
  document.head.appendChild(meta);
})();
