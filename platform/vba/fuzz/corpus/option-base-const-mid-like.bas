Option Base 1
Const K = 3 * 2
Function Main()
 Dim s As String
 s = String(K, "ab")
 Mid(s, 2, 1) = "Z"
 Main = IIf(s Like "a*", Val("&H1F"), Null And False)
End Function
