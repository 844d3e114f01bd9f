Function Main()
 Dim t
 t = ""
 While Len(t) < 50
  t = t & Chr(65 + Len(t) Mod 26)
 Wend
 With Nothing
 End With
 Main = UCase(Left(t, 3)) & InStr(t, "C")
End Function
